#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest: a normal build (build/),
# one with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and
# one with ThreadSanitizer (build-tsan/: the runtime, component, scenario,
# service and command-line tool tests; the demo and the benchmarks are left
# out). All treat warnings as errors.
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
# The sanitizer builds are compiled at -O1 with line tables only, which halves
# their build time and keeps every report's stack readable. The two tests that
# configure and build a project of their own against a stand-in install check
# the build, not memory or threads, and run in the normal build only, as
# do the examples built against an install of the build.
sanitized=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DQUORVEX_BUILD_BENCH=OFF)
UBSAN_OPTIONS=print_stacktrace=1 skip="^(portability\.installed_|examples\.)" \
  run build-asan -DQUORVEX_SANITIZE=address "${sanitized[@]}"
# No suppression: omniORB is not instrumented, so ThreadSanitizer sees none of
# its own memory accesses, and every report is about the project's code.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" skip="^(portability\.installed_|examples\.)" \
  run build-tsan -DQUORVEX_SANITIZE=thread "${sanitized[@]}" -DQUORVEX_BUILD_DEMO=OFF
