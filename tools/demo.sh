#!/usr/bin/env bash
# Sets up, builds and runs the demo system: a three-camera source, a command
# console and a 3D-creation provider around rtc_3DQuorvexControl, all in one
# manager process (with --distributed: in three processes, see
# demo/distributed/run.sh). Builds only what the demo runs (tools/test.sh builds the
# rest). Results are written under demo-out/; the last line printed is the
# file:// address of their page.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target rtc_3DQuorvexControlComp \
  TriCameraSource CommandConsole Creation3DProvider demo_results demo_page
# --distributed: each component in a process of its own, joined by rtctl.
if [ "${1:-}" = "--distributed" ]; then
  shift
  cmake --build build -j "$(nproc)" --target demo_host rtctl
  exec bash demo/distributed/run.sh build "$@"
fi
exec bash demo/run.sh build "$@"
