#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest: a normal build (build/),
# one with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and
# one with ThreadSanitizer (build-tsan/: the runtime, component, scenario and
# service tests; the demo, the benchmarks and the command-line tool's tests
# are left out). All treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)

run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 ${skip:+-E "$skip"}
}

run build
UBSAN_OPTIONS=print_stacktrace=1 \
  run build-asan -DQUORVEX_SANITIZE=address -DQUORVEX_BUILD_BENCH=OFF
# No suppression: omniORB is not instrumented, so ThreadSanitizer sees none of
# its own memory accesses, and every report is about the project's code.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" skip="^Rtctl" \
  run build-tsan -DQUORVEX_SANITIZE=thread -DQUORVEX_BUILD_BENCH=OFF -DQUORVEX_BUILD_DEMO=OFF
