// The bound on every two-way call this process makes into another one.
//
// The manager starts its ORB with omniORB's client call time-out (which also
// bounds opening the connection), so a peer that hangs (stopped, deadlocked,
// on a dead link) costs the caller at most this long: the call then raises
// CORBA::TRANSIENT or CORBA::TIMEOUT like any other failed call. Every
// reference of the process inherits it, whatever part of the runtime makes
// the call; code that waits for such a call to end waits at most callBound().
#ifndef RTM_BUNDLED_CALLBOUND_H
#define RTM_BUNDLED_CALLBOUND_H

#include <chrono>
#include <string>
#include <vector>

namespace coil {
class Properties;
}

namespace RTC {
namespace detail {

// corba.call_timeout when the configuration does not set it.
constexpr std::chrono::milliseconds kDefaultCallBound{1000};
// The largest accepted value: about 24 days, omniORB's limit.
constexpr std::chrono::milliseconds kMaxCallBound{2147483647};

// Reads corba.call_timeout (milliseconds; 0: no bound) from config. A value
// that is no whole number from 0 to kMaxCallBound gets one line on standard
// error and kDefaultCallBound.
std::chrono::milliseconds readCallBound(const coil::Properties& config);

// The ORB_init arguments that set bound.
std::vector<std::string> callBoundOrbArguments(std::chrono::milliseconds bound);

// Records the bound the ORB was started with; callBound() returns it.
void setCallBound(std::chrono::milliseconds bound);
// The bound in force (0: none), kDefaultCallBound before any ORB started.
std::chrono::milliseconds callBound();

}  // namespace detail
}  // namespace RTC

#endif
