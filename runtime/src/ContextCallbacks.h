// Calling into a component for its execution context: each callback with its
// failure (an error code or an exception) caught, logged and described, and
// the ports' interfaces switched on and off.
#ifndef RTM_BUNDLED_CONTEXTCALLBACKS_H
#define RTM_BUNDLED_CONTEXTCALLBACKS_H

#include <string>

#include <rtm/RTC.h>

namespace RTC {

class RTObject_impl;

namespace detail {

typedef ReturnCode_t (RTObject_impl::*Callback)(UniqueId);

// Calls one callback; an exception counts as RTC_ERROR and is logged. A
// failure (an error code or an exception) is described in failure when given:
// "returned RTC_ERROR", "raised CORBA::TRANSIENT (minor 0x41540002
// TRANSIENT_ConnectFailed, completed NO)", "threw std::runtime_error (what)".
ReturnCode_t invoke(RTObject_impl* comp, Callback callback, UniqueId id, const char* what,
                    std::string* failure = nullptr);

// The one line on standard error when comp enters ERROR: it stays there,
// doing nothing but onError, until its context resets it.
void reportError(RTObject_impl* comp, const char* callback, const std::string& failure);

// Call activateInterfaces (or deactivateInterfaces) of every port of comp;
// an exception is logged and the next port goes on.
void activateInterfaces(RTObject_impl* comp);
void deactivateInterfaces(RTObject_impl* comp);

}  // namespace detail
}  // namespace RTC

#endif
