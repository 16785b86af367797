// What the execution contexts' sources offer the rest of the runtime: the
// rates a context accepts (ExecutionContext.cpp), the kinds by name
// (ContextKinds.cpp) and whether a tick runs on this thread (ContextTick.cpp).
#ifndef RTM_BUNDLED_CONTEXTS_H
#define RTM_BUNDLED_CONTEXTS_H

#include <memory>
#include <string>

namespace RTC {

class ExecutionContextBase;

namespace detail {

// The rates a context accepts, in ticks per second: from one tick in 1000 s
// to one per microsecond. Outside them a period is too long to be meant or
// too short to be kept.
constexpr double kMinRate = 0.001;
constexpr double kMaxRate = 1e6;
// The same range, as messages give it.
constexpr const char* kRateRange = "from 0.001 to 1000000 Hz";
// Returns true for a rate from kMinRate to kMaxRate (false for nan).
bool validRate(double hz);

// Returns a new context of the kind an exec_cxt.periodic.type value names,
// or null for an unknown kind.
std::unique_ptr<ExecutionContextBase> createExecutionContext(const std::string& kind, double rate);
// The names createExecutionContext knows, for messages: "A, B or C".
std::string contextKindNames();

// Returns true on a thread that is running a tick of some context (inside a
// component's callback).
bool onContextThread();

}  // namespace detail
}  // namespace RTC

#endif
