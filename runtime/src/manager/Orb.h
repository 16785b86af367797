// The manager's ORB: its arguments, its start with the root POA, its end.
#ifndef RTM_BUNDLED_MANAGER_ORB_H
#define RTM_BUNDLED_MANAGER_ORB_H

#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

namespace coil {
class Properties;
}

namespace RTC {
namespace detail {

// The ORB, its root POA and that POA's manager; nil when they did not start.
struct OrbHandles {
  CORBA::ORB_var orb;
  PortableServer::POA_var poa;
  PortableServer::POAManager_var poaManager;
};

// Returns the ORB_init arguments: the defaults, the call bound
// (corba.call_timeout), corba.args, then one -ORBendPoint per
// corba.endpoints (or corba.endpoint) entry.
std::vector<std::string> orbArguments(const coil::Properties& config);

// Starts the ORB with orbArguments(config), or with the defaults alone when
// it refuses those, and finds its root POA, which opens the endpoints. When
// either fails, one line on standard error says why and every handle is
// nil, so that activateManager refuses.
void startOrb(const coil::Properties& config, OrbHandles& handles);

// Destroys the ORB (a failure is logged) and sets every handle to nil.
void stopOrb(OrbHandles& handles);

}  // namespace detail
}  // namespace RTC

#endif
