#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest, twice: a normal build
# (build/) and one with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/). Both treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)

run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

run build
UBSAN_OPTIONS=print_stacktrace=1 \
  run build-asan -DQUORVEX_SANITIZE=address -DQUORVEX_BUILD_BENCH=OFF
