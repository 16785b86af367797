// What rtctl reads from the name service and from components, as plain
// values: the remote layer fills them in, the report and the connector plan
// work on them alone.
#ifndef RTCTL_FACTS_H
#define RTCTL_FACTS_H

#include <string>
#include <vector>

#include "CommandLine.h"

namespace rtctl {

// The value of key in properties, or "" when it is absent.
std::string lookup(const Properties& properties, const std::string& key);

// A port's name as users write it: its profile name ("Comp0.in") without the
// owner's instance name in front.
std::string shortPortName(const std::string& profileName, const std::string& instanceName);

struct InterfaceFacts {
  bool provided = true;  // else required
  std::string type;      // the label given at registration, e.g. "MyService"
  std::string instance;
};

struct ConnectorFacts {
  std::string name;
  std::string id;
  std::vector<std::string> peers;  // profile names of the other ports
  Properties properties;
};

struct PortFacts {
  std::string label;     // as named on the command line, for messages
  std::string name;      // without the "<instance>." its profile name starts with
  std::string portType;  // port.port_type: DataInPort, DataOutPort, CorbaPort
  std::string dataType;  // dataport.data_type, for data ports
  std::vector<InterfaceFacts> interfaces;
  std::vector<ConnectorFacts> connectors;
  Properties properties;
};

struct ContextFacts {
  int handle = 0;
  bool owned = true;
  std::string problem;  // why it could not be read; the rest is unset then
  bool running = false;
  std::string kind;   // Periodic, Event-driven, Other
  double rate = 0;    // Hz
  std::string state;  // of the component in this context
};

struct ComponentFacts {
  std::string name;  // as the path names it, e.g. "Comp0.rtc"
  std::string state;
  std::string instanceName;
  std::string typeName;
  std::string description;
  std::string version;
  std::string vendor;
  std::string category;
  std::vector<ContextFacts> contexts;
  std::vector<PortFacts> ports;
  Properties properties;
};

// One binding of the naming graph as ls shows it.
struct EntryFacts {
  enum class Type { Context, Component, Manager, Zombie, Object };
  std::string name;  // as a path writes it
  Type type = Type::Object;
  std::string detail;                // a component's state, or why it is a zombie
  std::vector<EntryFacts> children;  // of a context, when listed recursively
};

// One configuration set of a component: its id and its parameters' texts.
struct ConfigSetFacts {
  std::string id;
  Properties values;
};

}  // namespace rtctl

#endif
