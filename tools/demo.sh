#!/usr/bin/env bash
# Sets up, builds and runs the demo system: a three-camera source, a command
# console and a 3D-creation provider around rtc_3DQuorvexControl, all in one
# manager process (with --distributed: in three processes, see
# demo/distributed/run.sh). Builds only what the demo runs (tools/test.sh builds the
# rest). Results are written under demo-out/; the last line printed is the
# file:// address of their page.
#
#   tools/demo.sh [--distributed [--corba-cdr]] [--keep] [-o key:value ...]
#
# --distributed joins the image connections over shared memory (all its
# processes run on this host); --corba-cdr keeps them on corba_cdr.
# --keep: the system stays up until Ctrl-C, bound in a name server of its
# own (127.0.0.1:2809 when free), and the lines that put rtctl (build/bin)
# on PATH and point it at that name server are printed for a second terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
distributed=""
keep=()
images=()
while [ $# -gt 0 ]; do
  case "$1" in
    --distributed) distributed=1 ;;
    --keep) keep=(--keep) ;;
    --corba-cdr) images=(--corba-cdr) ;;
    *) break ;;
  esac
  shift
done
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(rtc_3DQuorvexControlComp TriCameraSource CommandConsole Creation3DProvider demo_results demo_page)
if [ -n "$distributed" ] || [ ${#keep[@]} -gt 0 ]; then
  targets+=(rtctl)
fi
# --distributed: each component in a process of its own, joined by rtctl.
if [ -n "$distributed" ]; then
  cmake --build build -j "$(nproc)" --target "${targets[@]}" demo_host
  exec bash demo/distributed/run.sh build "${keep[@]}" "${images[@]}" "$@"
fi
cmake --build build -j "$(nproc)" --target "${targets[@]}"
exec bash demo/run.sh build "${keep[@]}" "$@"
