// What the manager calls to put its components on the network: the object
// adapter (components, their execution contexts and ports as CORBA objects)
// and the naming service. The core never includes this layer; only the
// manager calls these, at the points named.
#ifndef RTM_BUNDLED_CORBA_HOOKS_H
#define RTM_BUNDLED_CORBA_HOOKS_H

#include <coil/Properties.h>

namespace RTC {

class Manager;
class PortBase;
class RTObject_impl;

namespace detail {
namespace corba {

// Once the ORB and its root POA exist.
void start(Manager& manager);
// A new component with its owned context, before onInitialize: both become
// CORBA objects, so that getObjRef works in onInitialize.
void componentCreated(RTObject_impl* comp);
// After a successful onInitialize: the component's names are bound.
void componentInitialized(RTObject_impl* comp);
// Before a component is finalised and deleted: its names are unbound, its
// objects deactivated, and calls still running in them waited for (bounded).
void componentRetiring(RTObject_impl* comp);
// Connects a and b through RTC::PortService::connect on a's object, so that
// the connection is listed in both ports' connector profiles as one made by
// a tool is. props are a preconnect entry's options ("dataport." is added
// to data ports' keys; push, corba_cdr and flush unless given). False when
// either port is no CORBA object; the caller connects them itself then.
bool connectThroughObjects(PortBase& a, PortBase& b, const coil::Properties& props);
// At the start of the manager's shutdown: no exit request or naming update
// runs any more afterwards.
void shutdownStarting();
// Before the ORB is destroyed.
void stop();

}  // namespace corba
}  // namespace detail
}  // namespace RTC

#endif
