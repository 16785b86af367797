#!/usr/bin/env bash
# Soaks the distributed demo: demo/distributed/run.sh with a console script
# that keeps jobs running (camera mode, play) for the whole run, and every
# BURST_S seconds a burst of READERS concurrent profile readers
# (rtctl cat -l) on the control component, each a process of its own, so a
# connection and an ORB thread of its own in the control process. The
# control's resident memory (VmRSS) is sampled every SAMPLE_S seconds.
#
#   tools/soak.sh BUILD_DIR [MINUTES [-o key:value ...]]
#
# MINUTES defaults to 20; a fraction such as 0.5 gives the short form CI
# runs. Options after MINUTES go to all three processes (e.g.
# -o manager.malloc.arena_max:0 for glibc's own arena count). Prints one line per sample (seconds, RSS in MiB, jobs completed),
# then the RSS at the reference point (minute 2, or a quarter of the run in
# a run shorter than 8 minutes) and at the end, and their ratio. Exits 1
# when the end is more than LIMIT_PCT (10) percent above the reference, or
# the system stopped completing jobs; 2 when it could not start.
# Environment: READERS (50), BURST_S (20), SAMPLE_S (10), LIMIT_PCT (10).
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: tools/soak.sh BUILD_DIR [MINUTES]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
minutes="${2:-20}"
shift $(($# > 1 ? 2 : 1))
readers="${READERS:-50}"
burst_s="${BURST_S:-20}"
sample_s="${SAMPLE_S:-10}"
limit_pct="${LIMIT_PCT:-10}"
rtctl="$build/tools/rtctl/rtctl"
total_s=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
if [ "$total_s" -lt 20 ]; then
  echo "tools/soak.sh: a soak needs at least 20 s" >&2
  exit 2
fi
# Minute 2 as the reference once the run is long enough to have settled by
# then; else a quarter of the run.
if [ "$total_s" -ge 480 ]; then ref_s=120; else ref_s=$((total_s / 4)); fi

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-soak.XXXXXX")"
run_pid=""
cleanup() {
  if [ -n "$run_pid" ]; then
    kill -TERM "$run_pid" 2>/dev/null
    wait "$run_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Jobs from the start to the end of the run: the console ends the source
# process, and so the demo, after the run's length and a margin.
cat >"$work/commands.txt" <<EOF
0.5 camera
1.0 play
$((total_s + 30)) end
EOF

DEMO_OUT="$work/out" bash "$repo/demo/distributed/run.sh" "$build" \
  -o "Demo.CommandConsole.console.script:$work/commands.txt" \
  -o "Demo.Creation3DProvider.output.keep:20" "$@" >"$work/run.log" 2>&1 &
run_pid=$!

# The control's pid and the name server's port, from the run's lines.
control_pid=""; port=""
for _ in $(seq 1 300); do
  control_pid="$(sed -n 's/^demo: control .*, pid \([0-9]*\):.*/\1/p' "$work/run.log")"
  port="$(sed -n 's/^demo: name server  omniNames on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/run.log")"
  if [ -n "$control_pid" ] && [ -n "$port" ] && grep -q "^+ rtctl" "$work/run.log"; then
    break
  fi
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$control_pid" ] || [ -z "$port" ]; then
  echo "tools/soak.sh: the demo did not start:" >&2
  cat "$work/run.log" >&2
  exit 2
fi
control="/127.0.0.1:$port/demo.host_cxt/rtc_3DQuorvexControl0.rtc"

rss_mib() {
  awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$control_pid/status" 2>/dev/null
}
jobs_done() {
  grep -c "completed in" "$work/run.log"
}
burst() {
  local i pids=()
  for i in $(seq 1 "$readers"); do
    "$rtctl" -t 5 cat -l "$control" >/dev/null 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
}

echo "soak: $minutes min, bursts of $readers profile readers every $burst_s s, control pid $control_pid"
echo "   s   RSS MiB   jobs"
start=$SECONDS
next_burst=0
next_sample=0
ref_rss=""
last_rss=""
while [ $((SECONDS - start)) -lt "$total_s" ]; do
  now=$((SECONDS - start))
  if ! kill -0 "$control_pid" 2>/dev/null; then
    echo "tools/soak.sh: the control process ended at $now s" >&2
    tail -n 20 "$work/run.log" >&2
    exit 1
  fi
  if [ "$now" -ge "$next_burst" ]; then
    burst
    next_burst=$((next_burst + burst_s))
  fi
  if [ "$now" -ge "$next_sample" ]; then
    last_rss="$(rss_mib)"
    printf '%4d %9s %6d\n' "$now" "$last_rss" "$(jobs_done)"
    if [ -z "$ref_rss" ] && [ "$now" -ge "$ref_s" ]; then
      ref_rss=$last_rss
    fi
    next_sample=$((next_sample + sample_s))
  fi
  sleep 1
done
last_rss="$(rss_mib)"
jobs_end="$(jobs_done)"
ratio=$(awk -v a="$last_rss" -v b="$ref_rss" 'BEGIN { printf "%.3f", a / b }')
echo "soak: RSS $ref_rss MiB at $ref_s s, $last_rss MiB at $total_s s: ratio $ratio; $jobs_end jobs completed"
if awk -v r="$ratio" -v l="$limit_pct" 'BEGIN { exit !(r > 1 + l / 100) }'; then
  echo "tools/soak.sh: the control's memory grew by more than $limit_pct %" >&2
  exit 1
fi
if [ "$jobs_end" -lt 1 ]; then
  echo "tools/soak.sh: no job completed" >&2
  tail -n 20 "$work/run.log" >&2
  exit 1
fi
