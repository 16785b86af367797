// A system as an RTSProfile file declares it: its components (where the
// name service has them, their ports, configuration sets and execution
// contexts), the data and service connectors between their ports, and the
// orders in which they are activated and deactivated.
//
// Both forms are read and written, XML (the default of RT System Editor and
// rtshell) and YAML (rtshell's -y). What is written stays within what both
// tools read: prefixes "rts:"/"rtsExt:", compositeType None, booleans
// true/false, rates with a decimal point, dates without fractions or zone,
// every activation target with a wait (0 when none was asked). Reading is
// lenient: prefixes by namespace, element order free, xsi:type ignored,
// "Inst.port" or "port", optional attributes absent. What this tool has no
// use for (locations, groups, version logs, StartUp/ShutDown) is skipped.
#ifndef RTCTL_PROFILE_H
#define RTCTL_PROFILE_H

#include <string>
#include <vector>

#include "CommandLine.h"

namespace rtctl {

struct PortEnd {
  std::string componentId;  // the component's rts:id
  std::string instanceName;
  std::string portName;  // "Inst.port" as written, or "port"
};

struct ConnectorDecl {
  std::string id;
  std::string name;
  // Data connectors only: the attributes, and the rest of the properties.
  std::string dataType;
  std::string interfaceType;
  std::string dataflowType;
  std::string subscriptionType;
  double pushInterval = 0;
  // Service connectors only.
  std::string transMethod;
  PortEnd source;  // the output port of a data connector
  PortEnd target;
  Properties properties;
};

struct ConfigurationSetDecl {
  std::string id;
  Properties data;  // parameter name, value
};

struct ContextDecl {
  std::string id;    // the context's handle, as text ("0")
  std::string kind;  // PERIODIC, EVENT_DRIVEN, OTHER
  double rate = 0;   // Hz; 0 when not given
};

struct ComponentDecl {
  std::string id;        // RTC:<vendor>:<category>:<type name>:<version>
  std::string pathUri;   // <name server>/<context>/.../<instance>.rtc
  std::string instanceName;
  bool required = true;
  std::string activeConfigurationSet;
  std::vector<std::string> dataPorts;  // in-ports first, then out-ports
  std::vector<std::string> servicePorts;
  std::vector<ConfigurationSetDecl> configurationSets;
  std::vector<ContextDecl> contexts;
};

// A component in one of its execution contexts.
struct TargetRef {
  std::string componentId;
  std::string instanceName;
  std::string contextId;  // the context's handle, as text
};

struct TargetDecl {
  enum class Condition { Plain, Wait, Preceding };
  long sequence = 0;
  TargetRef target;
  Condition condition = Condition::Wait;
  long waitMs = 0;     // Wait
  long timeoutMs = 0;  // Preceding; 0: no bound
  bool sync = false;   // Preceding: wait for the state, not only the order
  std::vector<TargetRef> preceding;
};

struct SystemProfile {
  std::string id = "RTSystem:Me:RTSystem:0";
  std::string abstract = "RT system saved by rtctl.";
  std::string version = "0.2";
  std::string creationDate;  // YYYY-MM-DDTHH:MM:SS
  std::string updateDate;
  std::vector<ComponentDecl> components;
  std::vector<ConnectorDecl> dataConnectors;
  std::vector<ConnectorDecl> serviceConnectors;
  std::vector<TargetDecl> activation;
  std::vector<TargetDecl> deactivation;
};

enum class ProfileFormat { Xml, Yaml };

// The form text is in: XML when its first non-blank character is '<'.
ProfileFormat detectFormat(const std::string& text);

// Throws Failure naming what is wrong ("<origin>: ...") for text that is
// not a system file or lacks what every reader requires.
SystemProfile readProfile(const std::string& text, ProfileFormat format,
                          const std::string& origin);

std::string writeProfile(const SystemProfile& profile, ProfileFormat format);

// A rate as written: always with a decimal point ("1000.0", "0.5").
std::string formatDouble(double value);

}  // namespace rtctl

#endif
