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
# Phases (seconds, full / --short): clean 20/6, delay 20/-, loss 1 % 20/-,
# the provider's host cut off 10/3 s and healed then watched 20/8, the
# provider killed and restarted then watched 20/8; a phase goes on past its
# time until a job has completed in it (after a heal or a restart: one after
# it), for at most 60 s (15 s after the heal). For each phase it prints
# the jobs completed, the largest gap between two lines of the control
# component (its cycles print while it waits or works: a stall shows as a
# gap) and, after the cut and after the restart, the time from the heal
# (restart) until the watch's last change for it (its connectors made
# again, the provider activated; "kept" when it had nothing to remake) and
# until the first job completed after it: the system is whole again without
# anyone touching it. It fails when a phase completes no job, a gap
# exceeds 3.5 s (a cycle of the control component makes at most three
# calls into other processes, the two image puts and the provider's poll,
# each bounded by corba.call_timeout, 1 s; plus one cycle at 10 Hz and the
# time stamps' slack), or the system is not whole again within 15 s.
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

# Waits for the watch's first activation of the console: the system is up.
for _ in $(seq 1 200); do
  grep -q "activate CommandConsole0" "$work/watch.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "activate CommandConsole0" "$work/watch.log" || {
  cat "$work/watch.log" >&2
  fail "the system did not come up"
}

now() { echo "$EPOCHREALTIME"; }
# The longest a phase goes on past its time for its first job, and the
# longest the system may take to be whole again after a heal or restart.
first_job_s=60
whole_s=15
completions() { grep "3D images creation completion!!!" "$work/control.log" | cut -d' ' -f1; }

# Prints one phase's row: name, jobs completed in [from, to), largest gap
# between control lines there, and the time to whole again from $4 (or -).
failed=0
report() {
  local name=$1 from=$2 to=$3 healed=${4:-}
  local jobs gap whole remade
  jobs="$(completions | awk -v a="$from" -v b="$to" '$1 >= a && $1 < b' | wc -l)"
  gap="$(cut -d' ' -f1 "$work/control.log" |
    awk -v a="$from" -v b="$to" '$1 >= a && $1 < b { if (p) { g = $1 - p; if (g > m) m = g } p = $1 }
      END { printf "%.2f", m }')"
  whole="-"
  remade="-"
  if [ -n "$healed" ]; then
    whole="$(completions | awk -v h="$healed" '$1 >= h { printf "%.2f s", $1 - h; exit }')"
    [ -n "$whole" ] || whole="never"
    remade="$(grep -E " (connect|activate) " "$work/watch.log" |
      awk -v a="$from" -v h="$healed" -v b="$to" '$1 >= a && $1 < b { t = $1 - h }
        END { if (t == "") print "kept"; else printf "%.2f s", t }')"
  fi
  printf '%-22s jobs %3d   largest gap %5s s   remade %-7s   first job %s\n' "$name" "$jobs" \
    "$gap" "$remade" "$whole"
  [ "$jobs" -gt 0 ] || { echo "  no job completed" >&2; failed=1; }
  awk -v g="$gap" 'BEGIN { exit !(g > 3.5) }' && { echo "  a stall beyond 3.5 s" >&2; failed=1; }
  if [ -n "$healed" ]; then
    { [ "$whole" != "never" ] && awk -v w="${whole% s}" -v b="$whole_s" 'BEGIN { exit !(w <= b) }'; } ||
      { echo "  not whole again within $whole_s s" >&2; failed=1; }
  fi
}

# Seconds since the epoch $2 seconds after $1.
later() { awk -v t="$1" -v s="$2" 'BEGIN { printf "%.6f", t + s }'; }

# Waits until a job has completed at or after $1, or until the time $2.
await_job() {
  while ! completions | awk -v a="$1" '$1 >= a { found = 1 } END { exit !found }'; do
    awk -v n="$(now)" -v d="$2" 'BEGIN { exit !(n >= d) }' && return
    sleep 0.1
  done
}

phase() { # name, seconds: lets the system run (and on to its first job) and reports
  local from
  from="$(now)"
  sleep "$2"
  await_job "$from" "$(later "$from" "$first_job_s")"
  report "$1" "$from" "$(now)"
}

if [ $short -eq 1 ]; then
  phase "clean" 6
else
  phase "clean" 20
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

cut_s=10; after_s=20
[ $short -eq 1 ] && { cut_s=3; after_s=8; }
from="$(now)"
rules 3 "input iifname eth0 drop" "output oifname eth0 drop"
sleep "$cut_s"
rules 3
healed="$(now)"
sleep "$after_s"
await_job "$healed" "$(later "$healed" "$whole_s")"
report "cut ${cut_s} s, healed" "$from" "$(now)" "$healed"

from="$(now)"
kill -KILL "$provider_pid"
wait "$provider_pid" 2>/dev/null
kill -0 "$provider_pid" 2>/dev/null && fail "the provider (pid $provider_pid) outlived SIGKILL"
start_provider
restarted="$(now)"
sleep "$after_s"
await_job "$restarted" "$(later "$restarted" "$whole_s")"
report "provider restarted" "$from" "$(now)" "$restarted"

echo "rtctl apply --watch said:"
sed 's/^[0-9.]* /  /' "$work/watch.log"
if [ $failed -ne 0 ]; then
  echo "the camera source's and the console's host said (commands sent left out):"
  grep -v '" on [A-Za-z]*Out$' "$work/source.log" | sed 's/^/  /'
fi
exit $failed
