#!/usr/bin/env bash
# Runs the demo system from a build folder: rtc_3DQuorvexControlComp with
# demo/rtc.conf, which loads the three demo modules of the build, connects
# them to rtc_3DQuorvexControl0 and activates everything. The control
# component's lines go to standard output as they come, the demo
# components' lines to standard error. The console's script ends the demo;
# then one line per job is printed from the job folders, and the address of
# the results page (index.html in the results folder).
#
#   demo/run.sh BUILD_DIR [--keep] [-o key:value ...]
#
# --keep: the system stays up after the console's walk, until Ctrl-C, bound
# in a name server of its own (omniNames on 127.0.0.1:2809 when that port
# is free, else on a free one), and the lines to paste in a second terminal
# to explore it with rtctl are printed first.
#
# Options after BUILD_DIR go to rtc_3DQuorvexControlComp (after the ones
# set here, so they win), e.g.
#   -o Demo.CommandConsole.console.script:     read commands from the terminal
#   -o Demo.TriCameraSource.images.folder:DIR  image triplets instead of the scene
#   -o Demo.TriCameraSource.fault.kind:size    every third set oversized
#   -o Demo.Creation3DProvider.job.min_valid_fraction:1   every job fails
#   -o Image.rtc_3DQuorvexControl.exec_cxt.periodic.rate:5
# DEMO_OUT names the results folder (default demo-out in the repository);
# its job-NNNN folders from an earlier run are removed first. The exit status
# is that of rtc_3DQuorvexControlComp (1 when a demo component cannot start).
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: demo/run.sh BUILD_DIR [--keep] [-o key:value ...]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
shift
comp="$build/app/rtc_3DQuorvexControlComp"
. "$repo/demo/prepare.sh"
demo_prepare demo/run.sh "$comp"

kept=()
if [ "${1:-}" = "--keep" ]; then
  shift
  work="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-demo.XXXXXX")"
  names_pid=""
  trap '[ -z "$names_pid" ] || { kill -TERM "$names_pid"; wait "$names_pid"; } 2>/dev/null; rm -rf "$work"' EXIT
  demo_names "$work" "$demo_keep_port"
  demo_keep_script "$work"
  # Bound as the distributed demo binds its components.
  kept=(-o naming.enable:YES -o "corba.nameservers:127.0.0.1:$names_port"
        -o "naming.formats:demo.host_cxt/%n.rtc"
        -o "Demo.CommandConsole.console.script:$work/commands.txt")
  echo "demo: name server  omniNames on 127.0.0.1:$names_port, pid $names_pid"
  demo_paste_lines "/127.0.0.1:$names_port/demo.host_cxt"
fi

# The control component's rate: rtc.conf's, unless an option sets another.
rate_key="Image.rtc_3DQuorvexControl.exec_cxt.periodic.rate"
rate="$(sed -n "s/^$rate_key *[:=] *//p" "$repo/demo/rtc.conf" | tail -n 1)"
prev=""
for arg in "$@"; do
  if [ "$prev" = "-o" ] && [ "${arg%%:*}" = "$rate_key" ]; then
    rate="${arg#*:}"
  fi
  prev="$arg"
done
awk -v r="$rate" 'BEGIN { printf "demo: control component at %s Hz, so a wait times out after 30 polls = 30 / %s Hz = %.1f s\n", r, r, 30 / r }'

# In the foreground, so that Ctrl-C reaches the manager once and it shuts
# down in order. Its standard output passes through demo_results, which
# ignores Ctrl-C, ends with that output, and keeps the page's data current.
cd "$repo"
"$comp" -f demo/rtc.conf -o "manager.modules.load_path:$modules" \
  -o "Demo.Creation3DProvider.output.dir:$out" "${kept[@]}" "$@" | "$results" "$out"
status=${PIPESTATUS[0]}

bash "$repo/demo/summary.sh" "$out"
exit $status
