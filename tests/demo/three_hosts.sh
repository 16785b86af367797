#!/usr/bin/env bash
# The distributed demo across three hosts, kept in place by rtctl apply
# --watch from a fourth, through a clean link, delay, loss, a cut-off host
# and a provider that is killed and started again.
#
#   tests/demo/three_hosts.sh BUILD_DIR [--short]
#
# Hosts are network namespaces on one bridge, each with an address of this
# test's own (10.77.0.0/24, inside the namespaces only):
#
#   h1 10.77.0.1  omniNames, demo_host with source.conf (camera source, console)
#   h2 10.77.0.2  rtc_3DQuorvexControlComp with control.conf
#   h3 10.77.0.3  demo_host with provider.conf (the 3D-creation provider)
#   h4 10.77.0.4  rtctl -t 1 apply --watch demo/distributed/system.rtsys
#
# Each of h1-h3 reaches the bridge through a tap pair joined by vde2: a
# vde_switch --hub on each tap and a wirefilter plugged into both switches,
# which delays what flows towards the host during the delay phase (so 20 ±
# 5 ms between any two hosts). Loss and the cut are nftables rules in the
# hosts' namespaces. h4 is on a plain veth pair.
#
# The clock starts once the watch has activated the console and a first
# job has completed (bounded, generously: a loaded machine starts slowly).
# Phases: clean (--short: until five jobs; full: that, then 20 s), delay
# 20 s, loss 1 % 20 s (full only), the provider's host cut off 10/3 s and
# healed, the provider killed and restarted; after the heal and after the
# restart a phase lasts until two jobs have completed. For each phase it
# prints the jobs completed, the largest gap between two lines of the
# control component (its cycles print while it waits or works: a stall
# shows as a gap) and, after the cut and after the restart, the time from
# the heal (restart: the watch's "back") until the watch's last change for
# it (its connectors made again, the provider activated; "kept" when it had
# nothing to remake) and until the first job completed after it: the
# system is whole again without anyone touching it. It fails when a phase
# completes no job; a gap exceeds 3.5 s (a cycle of the control component
# makes at most three calls into other processes, the two image puts and
# the provider's poll, each bounded by corba.call_timeout, 1 s; plus one
# cycle at 10 Hz and the time stamps' slack); the watch's last change comes
# later than its interval plus every call of a round (13 calls of 1 s);
# the first job comes later than that plus the control component's 3 s
# give-up plus two jobs at the clean phase's pace; or after the restart the
# provider's three connectors and its activation were not made again.
#
# Everything it makes (namespaces, bridge, taps, rules, processes) is removed
# on every way out; processes are ended by their own PIDs. Exit status 77:
# skipped (not root, a tool missing, or namespaces cannot be made here),
# with one line saying why.
set -uo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: tests/demo/three_hosts.sh BUILD_DIR [--short]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
short=0
[ "${2:-}" = "--short" ] && short=1

skip() {
  echo "three-host test skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "it needs root to make network namespaces"
for tool in ip nft vde_switch wirefilter omniNames; do
  command -v "$tool" >/dev/null || skip "$tool is missing (tools/setup.sh installs iproute2, nftables, vde2, omniorb-nameserver)"
done
comp="$build/app/rtc_3DQuorvexControlComp"
host="$build/demo/distributed/demo_host"
rtctl="$build/tools/rtctl/rtctl"
for f in "$comp" "$host" "$rtctl" "$build/demo/Creation3DProvider.so"; do
  [ -e "$f" ] || { echo "three_hosts.sh: $f is missing; build the project first" >&2; exit 2; }
done

# Names of this run: short, as interface names take 15 characters.
tag="q$$"
work="$(mktemp -d "${TMPDIR:-/tmp}/three-hosts.XXXXXX")"
namespaces=()
links=()
pidfiles=()
pids=()

cleanup() {
  local pid f ns link
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  for f in "${pidfiles[@]}"; do
    [ -s "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null
  done
  # Whatever still runs in the test's namespaces was started by it.
  for ns in "${namespaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill -KILL "$pid" 2>/dev/null
    done
  done
  for ns in "${namespaces[@]}"; do
    ip netns del "$ns" 2>/dev/null
  done
  for link in "${links[@]}"; do
    ip link del "$link" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "three_hosts.sh: $*" >&2
  exit 1
}

ip netns add "${tag}h1" 2>/dev/null || skip "network namespaces cannot be made here"
namespaces+=("${tag}h1")
for n in 2 3 4; do
  ip netns add "${tag}h$n" || fail "namespace ${tag}h$n"
  namespaces+=("${tag}h$n")
done
ip link add "${tag}br" type bridge || skip "a bridge cannot be made here"
links+=("${tag}br")
ip link set "${tag}br" up

# A host behind a tap pair and a wirefilter; $2 is the wirefilter's delay
# argument ("" for none).
wirefilter_pidfile() { echo "$work/vde/h$1.filter.pid"; }
start_filter() {
  local n=$1 delay=$2 args=()
  [ -n "$delay" ] && args=(-d "$delay")
  wirefilter -v "$work/vde/h$n.bridge:$work/vde/h$n.host" "${args[@]}" --daemon \
    --pidfile "$(wirefilter_pidfile "$n")" </dev/null || fail "wirefilter of h$n"
}
stop_filter() {
  local f
  f="$(wirefilter_pidfile "$1")"
  [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null
  rm -f "$f"
}
mkdir -p "$work/vde"
for n in 1 2 3; do
  ns="${tag}h$n"
  ip tuntap add dev "${tag}t$n" mode tap || skip "tap devices cannot be made here"
  links+=("${tag}t$n")
  ip link set "${tag}t$n" master "${tag}br" up
  ip -n "$ns" tuntap add dev eth0 mode tap || fail "tap in $ns"
  ip -n "$ns" link set lo up
  ip -n "$ns" link set eth0 up
  ip -n "$ns" addr add "10.77.0.$n/24" dev eth0
  vde_switch --hub -s "$work/vde/h$n.bridge" --tap "${tag}t$n" -d -p "$work/vde/h$n.bridge.pid" \
    </dev/null >/dev/null || fail "vde_switch of h$n"
  pidfiles+=("$work/vde/h$n.bridge.pid")
  ip netns exec "$ns" vde_switch --hub -s "$work/vde/h$n.host" --tap eth0 -d \
    -p "$work/vde/h$n.host.pid" </dev/null >/dev/null || fail "vde_switch in h$n"
  pidfiles+=("$work/vde/h$n.host.pid" "$(wirefilter_pidfile "$n")")
  start_filter "$n" ""
done
ip link add "${tag}v4" type veth peer name eth0 netns "${tag}h4" || fail "veth of h4"
links+=("${tag}v4")
ip link set "${tag}v4" master "${tag}br" up
ip -n "${tag}h4" link set lo up
ip -n "${tag}h4" link set eth0 up
ip -n "${tag}h4" addr add 10.77.0.4/24 dev eth0

# Each host drops what its table says; the table is made empty here.
for n in 1 2 3; do
  ip netns exec "${tag}h$n" nft -f - <<EOF || fail "nftables in h$n"
table inet qvx {
  chain input { type filter hook input priority 0; }
  chain output { type filter hook output priority 0; }
}
EOF
done
rules() { # host, "CHAIN RULE"... (replaces the host's rules)
  local n=$1 rule
  shift
  ip netns exec "${tag}h$n" nft flush table inet qvx
  for rule in "$@"; do
    # shellcheck disable=SC2086
    ip netns exec "${tag}h$n" nft add rule inet qvx $rule || fail "rule $rule in h$n"
  done
}

# Runs a command in host $1. A process started for the test is started by
# "ip netns exec" itself (which becomes the command), never through a
# function, so that $! is the command's own PID.
in_host() { # host, command...
  local n=$1
  shift
  ip netns exec "${tag}h$n" "$@"
}

# Timestamps every line: "<seconds since the epoch> <line>".
stamp() {
  local line
  while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
  done
}

# Waits until TCP port $2 on 10.77.0.$1 answers, from h4.
wait_port() {
  for _ in $(seq 1 100); do
    in_host 4 bash -c "(exec 3<>/dev/tcp/10.77.0.$1/$2) 2>/dev/null" && return 0
    sleep 0.1
  done
  fail "nothing answers on 10.77.0.$1:$2"
}

modules="$build/demo"
export DEMO_FRAME_LOG="$work/frames"
mkdir -p "$work/names" "$work/out"
cd "$repo"
common() { # the options of a process on host $1
  echo "-o corba.nameservers:10.77.0.1:2809 -o manager.modules.load_path:$modules" \
    "-o naming.formats:demo.host_cxt/%n.rtc -o corba.endpoints:10.77.0.$1:"
}
ip netns exec "${tag}h1" omniNames -start 2809 -datadir "$work/names" -ORBendPoint giop:tcp:10.77.0.1:2809 \
  >"$work/names.log" 2>&1 &
pids+=($!)
wait_port 1 2809

start_provider() {
  # shellcheck disable=SC2046
  ip netns exec "${tag}h3" "$host" -f demo/distributed/provider.conf $(common 3) \
    -o "Demo.Creation3DProvider.output.dir:$work/out" > >(stamp >>"$work/provider.log") 2>&1 &
  provider_pid=$!
  pids+=("$provider_pid")
}
start_provider
# shellcheck disable=SC2046
ip netns exec "${tag}h2" "$comp" -f demo/distributed/control.conf $(common 2) > >(stamp >"$work/control.log") 2>&1 &
pids+=($!)
# Capture sets with jobs one after the other until the test ends. "play"
# comes again every 2 s, as an operator would press it again: a put that
# outlives corba.call_timeout on a loaded machine drops its connection, and a
# command sent before rtctl has made it again is lost.
{
  printf '0.5 capture\n'
  seq -f '%.1f play' 1 2 600
} >"$work/commands.txt"
# shellcheck disable=SC2046
ip netns exec "${tag}h1" "$host" -f demo/distributed/source.conf $(common 1) \
  -o "Demo.CommandConsole.console.script:$work/commands.txt" >"$work/source.log" 2>&1 &
pids+=($!)
ip netns exec "${tag}h4" "$rtctl" -t 1 apply --watch --interval 0.5 --name-server 10.77.0.1:2809 \
  demo/distributed/system.rtsys > >(stamp >"$work/watch.log") 2>&1 &
pids+=($!)

now() { echo "$EPOCHREALTIME"; }
# Seconds from $1 to $2 (or now), as "%.2f".
since() { awk -v a="$1" -v b="${2:-$(now)}" 'BEGIN { printf "%.2f", b - a }'; }
# A time as shown: "1.25 s"; a word as it is.
seconds() { case $1 in [0-9]*) echo "$1 s" ;; *) echo "$1" ;; esac; }
# True when $1 <= $2 (numbers).
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
completions() { grep "3D images creation completion!!!" "$work/control.log" | cut -d' ' -f1; }
# The time of the Nth job ($2) completed at or after $1; nothing before it.
nth_job() { completions | awk -v a="$1" -v n="$2" '$1 >= a && ++k == n { print; exit }'; }
# The time of the first watch line at or after $1 that matches $2 (a regex).
watch_line() { awk -v a="$1" -v re="$2" '$1 >= a && $0 ~ re { print $1; exit }' "$work/watch.log"; }
# Runs "$@" every 0.1 s until it prints something or $1 seconds have
# passed; prints what it printed (nothing: it never did).
wait_for() { # seconds, command...
  local until found
  until="$(awk -v n="$(now)" -v s="$1" 'BEGIN { printf "%.3f", n + s }')"
  shift
  while :; do
    found="$("$@")"
    [ -n "$found" ] && { echo "$found"; return 0; }
    at_most "$until" "$(now)" && return 1
    sleep 0.1
  done
}

# Every phase is judged by what happened, not by what fitted in a window:
# it lasts until its jobs have completed (or a generous bound has passed,
# which fails it), so that a slow machine makes it longer, not red.
#
# Bounds. Every call into another process is bounded by 1 s (rtctl -t 1,
# the processes' corba.call_timeout); the watch looks every 0.5 s.
call_s=1
interval_s=0.5
# From the heal (or the watch's "back" after a restart) until the watch's
# last change: a round begun before it may still wait on the resolve and
# the ping of the cut host; then the interval; then, for each of the
# provider's three connectors, a look at the output port, a leftover's
# removal and the connect, and the provider's state and activation.
remade_bound="$(awk -v c="$call_s" -v i="$interval_s" 'BEGIN { print i + (2 + 3 * 3 + 2) * c }')"
# The control component gives a job up after 30 polls at 10 Hz.
give_up_s=3
# Generous bounds for what depends on the machine's speed alone.
up_s=60    # processes started until the first job completed
jobs_s=90  # the clean phase's jobs
clean_jobs=5

# The system is whole when the watch has activated the console and a first
# job has completed; only then does the first phase's clock start.
wait_for "$up_s" watch_line 0 " activate CommandConsole0$" >/dev/null || {
  cat "$work/watch.log" >&2
  fail "the system did not come up within $up_s s"
}
first="$(wait_for "$up_s" nth_job 0 1)" || {
  cat "$work/watch.log" >&2
  fail "no job completed within $up_s s of the start"
}

failed=0
# Prints one phase's row and judges it: name, from, to, the heal (restart:
# the watch's "back") or "", the job period allowed after it or "".
report() {
  local name=$1 from=$2 to=$3 healed=$4 job_bound=$5
  local jobs gap whole remade
  jobs="$(completions | awk -v a="$from" -v b="$to" '$1 >= a && $1 < b' | wc -l)"
  gap="$(cut -d' ' -f1 "$work/control.log" |
    awk -v a="$from" -v b="$to" '$1 >= a && $1 < b { if (p) { g = $1 - p; if (g > m) m = g } p = $1 }
      END { printf "%.2f", m }')"
  whole="-"
  remade="-"
  if [ -n "$healed" ]; then
    whole="$(nth_job "$healed" 1)"
    if [ -n "$whole" ] && at_most "$whole" "$to"; then whole="$(since "$healed" "$whole")"; else whole=never; fi
    remade="$(grep -E " (connect|activate) " "$work/watch.log" |
      awk -v a="$from" -v h="$healed" -v b="$to" '$1 >= a && $1 < b { t = $1 - h }
        END { if (t == "") print "kept"; else printf "%.2f", t }')"
  fi
  printf '%-22s %5s s   jobs %3d   largest gap %5s s   remade %-7s   first job %s\n' "$name" \
    "$(since "$from" "$to")" "$jobs" "$gap" "$(seconds "$remade")" "$(seconds "$whole")"
  [ "$jobs" -gt 0 ] || { echo "  no job completed" >&2; failed=1; }
  at_most "$gap" 3.5 || { echo "  a stall beyond 3.5 s" >&2; failed=1; }
  if [ -n "$healed" ]; then
    { [ "$remade" = kept ] || at_most "$remade" "$remade_bound"; } ||
      { echo "  the watch's last change came after $remade_bound s" >&2; failed=1; }
    { [ "$whole" != never ] && at_most "$whole" "$job_bound"; } ||
      { echo "  no job within $job_bound s: not whole again" >&2; failed=1; }
  fi
}

# A timed phase (the full run's delay and loss): lets the system run.
phase() { # name, seconds
  local from
  from="$(now)"
  sleep "$2"
  report "$1" "$from" "$(now)" "" ""
}

# The clean phase: from the first job until $clean_jobs more, or $jobs_s
# seconds (a slow machine's few jobs are enough, none is a failure). Their
# pace is this machine's now, and bounds the first job after a heal: the
# watch's remaking, the job the control component gives up, then two
# jobs' time.
from="$first"
wait_for "$jobs_s" nth_job "$from" $((clean_jobs + 1)) >/dev/null
done_jobs="$(completions | awk -v a="$from" '$1 > a' | head -n "$clean_jobs" | wc -l)"
if [ "$done_jobs" -gt 0 ]; then
  to="$(nth_job "$from" $((done_jobs + 1)))"
else
  to="$(now)"
fi
report "clean" "$from" "$to" "" ""
[ "$done_jobs" -gt 0 ] || { echo "  no job after the first within $jobs_s s" >&2; failed=1; done_jobs=1; }
pace="$(awk -v a="$from" -v b="$to" -v n="$done_jobs" 'BEGIN { printf "%.2f", (b - a) / n }')"
job_bound="$(awk -v r="$remade_bound" -v g="$give_up_s" -v p="$pace" 'BEGIN { print r + g + 2 * p }')"
echo "  a job every $pace s: the first job after a heal within $job_bound s" \
  "(the watch's changes within $remade_bound s)"

if [ $short -eq 0 ]; then
  phase "clean 20 s" 20
  for n in 1 2 3; do
    stop_filter "$n"
    start_filter "$n" "LR20+5U"
  done
  phase "delay 20 ± 5 ms" 20
  for n in 1 2 3; do
    stop_filter "$n"
    start_filter "$n" ""
    rules "$n" "input numgen random mod 100 < 1 drop" "output numgen random mod 100 < 1 drop"
  done
  phase "loss 1 %" 20
  for n in 1 2 3; do
    rules "$n"
  done
fi

# After a heal or a restart: until two jobs have completed after $1, or
# the bound of the first plus a job's time.
settle() {
  wait_for "$(awk -v b="$job_bound" -v p="$pace" 'BEGIN { print b + 2 * p }')" nth_job "$1" 2 >/dev/null
  now
}

cut_s=10
[ $short -eq 1 ] && cut_s=3
from="$(now)"
rules 3 "input iifname eth0 drop" "output oifname eth0 drop"
sleep "$cut_s"
rules 3
healed="$(now)"
report "cut ${cut_s} s, healed" "$from" "$(settle "$healed")" "$healed" "$job_bound"

# The restart: the watch must see the new provider ("back"), make its
# three connectors again and activate it; its clock starts at "back", as
# the process's own start takes what the machine gives it.
from="$(now)"
kill -KILL "$provider_pid"
wait "$provider_pid" 2>/dev/null
kill -0 "$provider_pid" 2>/dev/null && fail "the provider (pid $provider_pid) outlived SIGKILL"
start_provider
restarted="$(now)"
back="$(wait_for "$up_s" watch_line "$restarted" " Creation3DProvider0 back$")" || {
  echo "  the watch did not see the provider back within $up_s s" >&2
  back="$(now)"
  failed=1
}
echo "  provider back after $(since "$restarted" "$back") s"
to="$(settle "$back")"
report "provider restarted" "$from" "$to" "$back" "$job_bound"
remakes="$(awk -v a="$back" -v b="$to" '$1 >= a && $1 < b && / connect .* -> Creation3DProvider0\./' \
  "$work/watch.log" | wc -l)"
[ "$remakes" -eq 3 ] || { echo "  $remakes of the provider's 3 connectors made again" >&2; failed=1; }
[ -n "$(watch_line "$back" " activate Creation3DProvider0$")" ] ||
  { echo "  the provider was not activated again" >&2; failed=1; }

echo "rtctl apply --watch said:"
sed 's/^[0-9.]* /  /' "$work/watch.log"
if [ $failed -ne 0 ]; then
  echo "the camera source's and the console's host said (commands sent left out):"
  grep -v '" on [A-Za-z]*Out$' "$work/source.log" | sed 's/^/  /'
  for f in control provider; do
    echo "the $f's last lines:"
    tail -n 40 "$work/$f.log" | sed 's/^/  /'
  done
fi >&2
exit $failed
