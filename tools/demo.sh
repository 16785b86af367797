#!/usr/bin/env bash
# Sets up, builds and runs the demo system: a three-camera source, a command
# console and a 3D-creation provider around rtc_3DQuorvexControl, all in one
# manager process. Results are written under demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec bash demo/run.sh build "$@"
