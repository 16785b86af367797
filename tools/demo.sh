#!/usr/bin/env bash
# Sets up, builds and runs the demo system: a three-camera source, a command
# console and a 3D-creation provider around rtc_3DQuorvexControl, all in one
# manager process. Builds only what the demo runs (tools/test.sh builds the
# rest). Results are written under demo-out/; the last line printed is the
# file:// address of their page.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target rtc_3DQuorvexControlComp \
  TriCameraSource CommandConsole Creation3DProvider demo_results demo_page
exec bash demo/run.sh build "$@"
