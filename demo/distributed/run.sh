#!/usr/bin/env bash
# Runs the demo system as a distributed one: omniNames on loopback on a port
# of its own with a data folder of its own, and three manager processes,
# each with its own rtc.conf in this folder, bound in that name server:
#
#   source    demo_host with source.conf:   TriCameraSource0, CommandConsole0
#   control   rtc_3DQuorvexControlComp with control.conf: rtc_3DQuorvexControl0
#   provider  demo_host with provider.conf: Creation3DProvider0
#
# Nothing in their configuration joins them: the system is declared in
# demo/distributed/system.rtsys (an RTSProfile file: the components, their
# connectors and the activation order), and "rtctl apply --watch" connects
# and activates them, then keeps them so (a process that restarts is joined
# again), one line per change. The rtctl command is printed as it runs, so
# the same can be done by hand. The console's script ends the source
# process; then, or on Ctrl-C, the others are stopped in order (rtctl,
# source, control, provider, name server). The results folder and the summary are
# those of demo/run.sh.
#
#   demo/distributed/run.sh BUILD_DIR [--keep] [--corba-cdr] [-o key:value ...]
#
# --keep: the system stays up after the console's walk, until Ctrl-C, with
# the name server on 127.0.0.1:2809 when that port is free (else on a free
# one), and the lines to paste in a second terminal to explore it with
# rtctl are printed once it runs. The image connections use shared memory,
# as the three processes run on this host; --corba-cdr keeps them on the
# system file's corba_cdr.
#
# Options after BUILD_DIR go to all three processes (each uses the keys of
# its own components). DEMO_OUT names the results folder (default demo-out).
set -uo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: demo/distributed/run.sh BUILD_DIR [--keep] [--corba-cdr] [-o key:value ...]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
shift
comp="$build/app/rtc_3DQuorvexControlComp"
host="$build/demo/distributed/demo_host"
rtctl="$build/tools/rtctl/rtctl"
keep=""
images=shared_memory
while [ "${1:-}" = "--keep" ] || [ "${1:-}" = "--corba-cdr" ]; do
  [ "$1" = "--keep" ] && keep=1 || images=corba_cdr
  shift
done
. "$repo/demo/prepare.sh"
demo_prepare demo/distributed/run.sh "$comp" "$host" "$rtctl"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-demo.XXXXXX")"
# The source notes each scene frame it sends here, so that the provider in
# its own process can measure a job against the true depth of its set.
export DEMO_FRAME_LOG="$work/frames"

system=demo/distributed/system.rtsys
# The image connectors (MultiCameraImages) with the chosen interface type.
if [ "$images" != corba_cdr ]; then
  sed "/MultiCameraImages/s/rts:interfaceType=\"corba_cdr\"/rts:interfaceType=\"$images\"/" \
    "$repo/$system" >"$work/system.rtsys"
  system="$work/system.rtsys"
fi
echo "demo: image connections over $images"
names_pid=""; source_pid=""; control_pid=""; provider_pid=""; results_pid=""; watch_pid=""
# Stops one process with SIGINT (an orderly shutdown), then SIGKILL when it
# has not ended within 10 s.
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -INT "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
finished=0
finish() {
  [ $finished -eq 0 ] || return 0
  finished=1
  trap '' INT TERM
  echo "demo: stopping rtctl, source, control, provider, name server" >&2
  stop "$watch_pid"
  stop "$source_pid"
  stop "$control_pid"
  [ -z "$results_pid" ] || wait "$results_pid" 2>/dev/null
  stop "$provider_pid"
  [ -z "$names_pid" ] || { kill -TERM "$names_pid" 2>/dev/null; wait "$names_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap 'finish; bash "$repo/demo/summary.sh" "$out"; exit 130' INT TERM
trap finish EXIT

# Each process leads a process group of its own, so that Ctrl-C reaches
# this script only, which then stops them in order.
demo_names "$work" "${keep:+$demo_keep_port}"
port=$names_port
# Every process binds its components in one context, the one the system
# file names.
cxt="/127.0.0.1:$port/demo.host_cxt"
common=(-o "corba.nameservers:127.0.0.1:$port" -o "manager.modules.load_path:$modules"
  -o "naming.formats:demo.host_cxt/%n.rtc")
kept=()
if [ -n "$keep" ]; then
  demo_keep_script "$work"
  kept=(-o "Demo.CommandConsole.console.script:$work/commands.txt")
fi
set -m

echo "demo: name server  omniNames on 127.0.0.1:$port (data in $work/names), pid $names_pid"
cd "$repo"
"$host" -f demo/distributed/provider.conf "${common[@]}" \
  -o "Demo.Creation3DProvider.output.dir:$out" "$@" &
provider_pid=$!
echo "demo: provider     demo_host -f demo/distributed/provider.conf, pid $provider_pid: Creation3DProvider0"
mkfifo "$work/control.out"
"$results" "$out" <"$work/control.out" &
results_pid=$!
"$comp" -f demo/distributed/control.conf "${common[@]}" "$@" >"$work/control.out" &
control_pid=$!
echo "demo: control      rtc_3DQuorvexControlComp -f demo/distributed/control.conf, pid $control_pid: rtc_3DQuorvexControl0"
"$host" -f demo/distributed/source.conf "${common[@]}" "${kept[@]}" "$@" &
source_pid=$!
echo "demo: source       demo_host -f demo/distributed/source.conf, pid $source_pid: TriCameraSource0, CommandConsole0"
set +m

# Waits until every component is bound under the name server.
wanted="CommandConsole0.rtc Creation3DProvider0.rtc TriCameraSource0.rtc rtc_3DQuorvexControl0.rtc"
for _ in $(seq 1 100); do
  listing="$("$rtctl" ls "$cxt" 2>/dev/null || true)"
  missing=0
  for w in $wanted; do
    grep -q "^ *$w " <<<"$listing" || missing=1
  done
  [ $missing -eq 0 ] && break
  sleep 0.1
done
if [ $missing -ne 0 ]; then
  echo "demo/distributed/run.sh: the components did not all appear under $cxt" >&2
  exit 1
fi

# The file's paths start with localhost; --name-server points them at this
# run's name server. -t 2 bounds each call, so that a process that hangs
# holds up the watch for 2 s at most.
apply=(-t 2 apply --watch --name-server "127.0.0.1:$port" "$system")
echo "+ rtctl ${apply[*]}"
set -m
"$rtctl" "${apply[@]}" &
watch_pid=$!
set +m

rate="$(sed -n 's/^Image.rtc_3DQuorvexControl.exec_cxt.periodic.rate *[:=] *//p' \
  demo/distributed/control.conf | tail -n 1)"
if [ -n "$keep" ]; then
  echo "demo: control component at $rate Hz"
  demo_paste_lines "$cxt"
else
  echo "demo: control component at $rate Hz; the console's script ends the demo"
fi
# The source process ends when the console's script has ended.
wait "$source_pid"
source_pid=""
finish
bash "$repo/demo/summary.sh" "$out"
