// What the data ports' sources offer the rest of the runtime: the settings
// a connection takes from its properties (ConnectionSettings.cpp).
#ifndef RTM_BUNDLED_PORTS_H
#define RTM_BUNDLED_PORTS_H

#include <rtm/ConnectorBase.h>
#include <rtm/RTC.h>
#include <rtm/detail/Connector.h>

namespace coil {
class Properties;
}

namespace RTC {
namespace detail {

// A connection's buffer policy from its properties: buffer.length,
// buffer.write.full_policy and buffer.read.empty_policy, each also with the
// prefix "dataport.". A value that is not served is one line on standard
// error and the default.
BufferPolicy bufferPolicy(const coil::Properties& props);

class Hooks;

// One side's view of a data connection made through the ports' objects, as
// its port's listeners are told (transports tell their ends so too): cp's
// name, id and ports (as reference strings), and props, the connection's
// properties as that side sees them.
ConnectorInfo connectorInfo(Hooks& network, const ConnectorProfile& cp,
                            const coil::Properties& props);

}  // namespace detail
}  // namespace RTC

#endif
