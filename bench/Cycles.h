// Loops shared by the cycle and polling benchmarks.
#ifndef QUORVEX_BENCH_CYCLES_H
#define QUORVEX_BENCH_CYCLES_H

#include <benchmark/benchmark.h>

#include "BenchSystem.h"

// Times one waiting cycle per iteration against whatever the consumer is
// bound to (nil, or a kRunning provider: no poll is judged). Untimed, it
// sends a small set to start each wait and lets the 30th poll of each wait
// time it out, so the timed polls are polls 1 to 29. The machine is idle
// again when it returns.
void pollWhileWaiting(benchmark::State& state, BenchSystem& system);

// Times, per iteration, the cycle that judges a completion, acknowledges it
// and returns the machine to idle, against a kCompleting provider. Untimed,
// it sends a small set and runs the first poll ("running").
void completeRequests(benchmark::State& state, BenchSystem& system);

#endif
