// Connectors between ports, made, found and removed through the ports' own
// interface; shared by con/dis and by the system commands.
#ifndef RTCTL_LINKS_H
#define RTCTL_LINKS_H

#include <string>
#include <vector>

#include "Connector.h"
#include "Remote.h"

namespace rtctl {

// A property list as text: string values as they are, others empty.
Properties nvProperties(const SDOPackage::NVList& list);

struct HeldConnector {
  std::string id;
  std::string name;
  Properties properties;
  bool withPeer = false;  // joins the port with the peer asked about
};

// Every connector port holds; withPeer tells which include peer (nil: none).
std::vector<HeldConnector> heldConnectors(Remote& remote, RTC::PortService_ptr port,
                                          const std::string& label, RTC::PortService_ptr peer);

// The connectors port holds with peer that are equivalent to wanted (see
// equivalentProperties).
std::vector<HeldConnector> equivalentConnectors(Remote& remote, RTC::PortService_ptr port,
                                                const std::string& label,
                                                RTC::PortService_ptr peer,
                                                const Properties& wanted);

// Connects ports (the first is asked) as plan says and checks that each
// then holds the connector; returns its id. Throws Failure naming subject.
std::string connectPorts(Remote& remote, const std::vector<RTC::PortService_ptr>& ports,
                         const std::vector<std::string>& labels, const ConnectorPlan& plan);

// Throws Failure naming label when port refuses.
void disconnectPort(Remote& remote, RTC::PortService_ptr port, const std::string& label,
                    const std::string& id);

// "name (id ID)", as lines name a connector.
std::string connectorText(const HeldConnector& connector);

}  // namespace rtctl

#endif
