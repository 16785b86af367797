// Pieces of the runtime shared by its sources.
#ifndef RTM_BUNDLED_INTERNAL_H
#define RTM_BUNDLED_INTERNAL_H

#include <memory>
#include <mutex>
#include <string>

#include <rtm/detail/Connector.h>

namespace coil {
class Properties;
}

namespace RTC {

class ExecutionContextBase;
class RTObject_impl;

namespace detail {

// A connection's buffer policy from its properties: buffer.length,
// buffer.write.full_policy and buffer.read.empty_policy, each also with the
// prefix "dataport.". A value that is not served is one line on standard
// error and the default.
BufferPolicy bufferPolicy(const coil::Properties& props);

// Returns true on a thread that is running a tick of some context (inside a
// component's callback).
bool onContextThread();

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

// An object-reference string as a message quotes it: an IOR runs to
// hundreds of hex digits, of which the start is enough to recognise it.
std::string quotedReference(const std::string& ref);

// Held around each callback a context makes into comp (ContextCallbacks.cpp)
// and by every change of the consumers of comp's service ports, so that a
// connection made on another thread never swaps or releases a reference
// while a callback may be calling through it; such a change waits at most
// for the running callback to end. Recursive: a callback may connect or
// disconnect its own ports.
std::recursive_mutex& callbackMutex(RTObject_impl& comp);

// Hands the references that consumers of comp's service ports kept bound by
// a configuration key have been given since to those consumers. Cheap while
// there are none.
void applyPendingBindings(RTObject_impl* comp);
// Ends the thread that looks such references up again (within one call
// bound) and lets go of the ORB; the next kept binding starts it again.
void stopRebinding();

}  // namespace detail
}  // namespace RTC

#endif
