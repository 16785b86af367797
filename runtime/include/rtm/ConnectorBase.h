// What a connector listener is told about the connection it fires for.
#ifndef RTM_CONNECTORBASE_H
#define RTM_CONNECTORBASE_H

#include <string>
#include <utility>
#include <vector>

#include <coil/Properties.h>

namespace coil {
typedef std::vector<std::string> vstring;
}

namespace RTC {

// One side's view of a data connection.
//   name        the connector profile's name (as the connecting tool gave it)
//   id          the connector id
//   ports       the stringified references of the profile's ports
//   properties  the connection's properties as this side sees them, without
//               the "dataport." prefix (interface_type, dataflow_type,
//               subscription_type, serializer.cdr.endian, buffer.*, ...)
// A connection made with connectPorts (bundled runtime) is named
// "<out port>_<in port>", gets a fresh id and lists no ports.
class ConnectorInfo {
 public:
  ConnectorInfo() {}
  ConnectorInfo(const char* name_, const char* id_, coil::vstring ports_,
                coil::Properties properties_)
      : name(name_), id(id_), ports(std::move(ports_)), properties(std::move(properties_)) {}

  std::string name;
  std::string id;
  coil::vstring ports;
  coil::Properties properties;
};

}  // namespace RTC

#endif
