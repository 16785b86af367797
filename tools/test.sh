#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest: a normal build (build/),
# one with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and
# one with ThreadSanitizer (build-tsan/). All treat warnings as errors.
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

# The normal build without debug information, which takes a third of its
# compile time; a build for debugging is `cmake -S . -B build` as the README
# says.
run build -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
# The sanitizer builds compile the code under test at -O1 with line tables
# only and the tests' own code at -O0 (tests/CMakeLists.txt), which keeps
# their build time down and every report's stack readable. They leave out
# the suites that check builds against stand-in and real installs, the
# shipped configuration files and the examples built against an install
# (portability, examples), and the benchmarks; the address-sanitized run
# also leaves out the tests of timing, healing, memory growth and the
# browser page (the soak, the three hosts, the page), which the normal build
# runs.
sanitized=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DQUORVEX_BUILD_BENCH=OFF)
UBSAN_OPTIONS=print_stacktrace=1 skip="^(DemoSoak\.|DistributedDemo\.ThreeHosts|DemoPage\.)" \
  run build-asan -DQUORVEX_SANITIZE=address "${sanitized[@]}" \
    -DQUORVEX_SKIP_SUITES="portability;examples"
# ThreadSanitizer: the runtime, component, scenario, service, CORBA and
# command-line tool suites; the demo and the data-type encodings (one thread
# each) are left out too. No suppression: omniORB is not instrumented, so
# ThreadSanitizer sees none of its own memory accesses, and every report is
# about the project's code.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  run build-tsan -DQUORVEX_SANITIZE=thread "${sanitized[@]}" -DQUORVEX_BUILD_DEMO=OFF \
    -DQUORVEX_SKIP_SUITES="portability;examples;types"
