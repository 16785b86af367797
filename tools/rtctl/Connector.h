// The connector profile rtctl asks for when it connects two ports, built as
// OpenRTM's own tools build it, and checked before any port is asked:
//
// - both ports data ports (one DataOutPort, one DataInPort) or both service
//   ports (CorbaPort);
// - data ports: the request's dataport.dataflow_type, interface_type,
//   subscription_type and data_type, with push, corba_cdr, flush and the
//   first port's data type filled in where the request leaves them out; each
//   must be one of the values the port publishes for that key (or the port
//   publishes "Any", or nothing);
// - service ports: at least one interface of the first port with the type
//   and instance name of one of the second's, one provided and one required,
//   unless the request maps a required interface itself
//   ("<port>.required.<type>.<instance>" properties);
// - the name is "<port>_<port>" unless one is given; the id stays empty
//   (the port assigns it) unless one is given.
#ifndef RTCTL_CONNECTOR_H
#define RTCTL_CONNECTOR_H

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Facts.h"

namespace rtctl {

struct ConnectorPlan {
  std::string name;
  std::string id;
  Properties properties;
};

// Throws Failure naming the port and the mismatch when the ports cannot be
// connected so.
ConnectorPlan planConnector(const std::vector<PortFacts>& ports, const std::string& name,
                            const std::string& id, const Properties& requested);

// Keys that carry an object reference ("dataport.corba_cdr.inport_ior",
// "..._ref"): they differ on every connection and say nothing of its kind.
bool isReferenceKey(const std::string& key);

// Whether a connector that holds held is equivalent to one asked for with
// wanted, the two joining the same two ports (the caller compares those):
// every dataport.* key of wanted but the reference keys has the same value
// in held, letter case aside. Keys that only held has (those a port adds
// itself, such as the byte order it agreed on) and keys outside dataport.*
// are not compared, nor is the connector id. rtctl con (its duplicate
// guard) and rtctl apply (what it keeps) both decide by this.
bool equivalentProperties(const Properties& wanted, const Properties& held);

}  // namespace rtctl

#endif
