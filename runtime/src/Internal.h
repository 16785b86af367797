// Pieces of the runtime shared by its sources.
#ifndef RTM_BUNDLED_INTERNAL_H
#define RTM_BUNDLED_INTERNAL_H

#include <memory>
#include <string>

namespace RTC {

class ExecutionContextBase;

namespace detail {

// Returns true on a thread that is running a tick of some context (inside a
// component's callback).
bool onContextThread();

// Returns a new context of the kind an exec_cxt.periodic.type value names,
// or null for an unknown kind.
std::unique_ptr<ExecutionContextBase> createExecutionContext(const std::string& kind, double rate);
// The names createExecutionContext knows, for messages: "A, B or C".
std::string contextKindNames();

}  // namespace detail
}  // namespace RTC

#endif
