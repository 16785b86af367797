/*
 * Decides, without a remote call, whether two ports can be joined and with which properties.
 * planConnector sorts both ports by their published type, sends two service ports to the interface
 * check and an input with an output to planData, and throws Failure for a pair that does not fit.
 * Separately, equivalentProperties tells whether a connector already held satisfies the properties
 * asked for, using isReferenceKey to leave out object references.
 */
#include "Connector.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Errors.h"

namespace rtctl {
namespace {

enum class PortKind { DataIn, DataOut, Service };

// The type names are compared exactly, case included. A missing type and an unknown one are both
// refused, with different messages.
PortKind kindOf(const PortFacts& port) {
  if (port.portType == "DataInPort") {
    return PortKind::DataIn;
  }
  if (port.portType == "DataOutPort") {
    return PortKind::DataOut;
  }
  if (port.portType == "CorbaPort") {
    return PortKind::Service;
  }
  throw Failure(port.label + ": " +
                (port.portType.empty() ? std::string("the port publishes no port.port_type")
                                       : "unknown port type '" + port.portType + "'"));
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  // For "  a b " first is 2 and the last non-blank is at 4, so three characters are taken: "a b".
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// True when offered ("a,b,c", "Any" or "") admits wanted.
bool admits(const std::string& offered, const std::string& wanted) {
  if (trimmed(offered).empty() || lower(trimmed(offered)) == "any") {
    return true;
  }
  // With "push, pull" offered and "Pull" wanted, the first comma is at 4 and "push" fails; from 5
  // the end of the text, 10, stands in for a comma and " pull" matches once trimmed and lowered.
  // Without a match, at becomes 11 and the loop ends.
  std::size_t at = 0;
  while (at <= offered.size()) {
    const std::size_t comma = std::min(offered.find(',', at), offered.size());
    if (lower(trimmed(offered.substr(at, comma - at))) == lower(trimmed(wanted))) {
      return true;
    }
    at = comma + 1;
  }
  return false;
}

void setIfAbsent(Properties& properties, const std::string& key, const std::string& value) {
  // An empty value is not added, so a port without a data type leaves that key out.
  if (value.empty()) {
    return;
  }
  const bool present = std::any_of(properties.begin(), properties.end(),
                                   [&](const auto& entry) { return entry.first == key; });
  if (!present) {
    properties.emplace_back(key, value);
  }
}

// Keys a data port publishes and a request must agree with.
constexpr std::array<const char*, 4> kCheckedDataKeys{
    "dataport.dataflow_type", "dataport.interface_type", "dataport.subscription_type",
    "dataport.data_type"};

Properties planData(const std::vector<PortFacts>& ports, const Properties& requested) {
  // The user's entries go in first, so the defaults below fill gaps only.
  Properties properties = requested;
  setIfAbsent(properties, "dataport.dataflow_type", "push");
  setIfAbsent(properties, "dataport.interface_type", "corba_cdr");
  setIfAbsent(properties, "dataport.subscription_type", "flush");
  // The type comes from the first port, but both ports are checked against it below, so two ports
  // with different data types are refused at the second.
  setIfAbsent(properties, "dataport.data_type", ports[0].dataType);
  for (const char* key : kCheckedDataKeys) {
    const std::string wanted = lookup(properties, key);
    if (wanted.empty()) {
      continue;
    }
    for (const PortFacts& port : ports) {
      const std::string offered = lookup(port.properties, key);
      if (!admits(offered, wanted)) {
        throw Failure(port.label + " takes " + key + " " + offered + ", not " + wanted);
      }
    }
  }
  return properties;
}

// A key containing ".required." means the user maps interfaces by hand, so checkService does not
// insist on matching names.
bool mapsRequiredInterface(const Properties& requested) {
  return std::any_of(requested.begin(), requested.end(), [](const auto& entry) {
    return entry.first.find(".required.") != std::string::npos;
  });
}

void checkService(const std::vector<PortFacts>& ports, const Properties& requested) {
  if (mapsRequiredInterface(requested)) {
    return;
  }
  for (const InterfaceFacts& a : ports[0].interfaces) {
    for (const InterfaceFacts& b : ports[1].interfaces) {
      // One such pair is enough; other interfaces may stay unmatched.
      if (a.type == b.type && a.instance == b.instance && a.provided != b.provided) {
        return;
      }
    }
  }
  throw Failure("no interface of " + ports[0].label + " matches one of " + ports[1].label +
                " (the same type and instance name, one provided and one required)");
}

}  // namespace

ConnectorPlan planConnector(const std::vector<PortFacts>& ports, const std::string& name,
                            const std::string& id, const Properties& requested) {
  // Must come first, since everything below indexes ports 0 and 1.
  if (ports.size() != 2) {
    throw UsageError("con connects two ports");
  }
  const PortKind first = kindOf(ports[0]);
  const PortKind second = kindOf(ports[1]);
  ConnectorPlan plan;
  plan.name = name.empty() ? ports[0].name + "_" + ports[1].name : name;
  plan.id = id;
  if (first == PortKind::Service && second == PortKind::Service) {
    checkService(ports, requested);
    plan.properties = requested;
    return plan;
  }
  // Past this check one port is an input and the other an output, in either order.
  if (first == PortKind::Service || second == PortKind::Service || first == second) {
    throw Failure("cannot connect " + ports[0].label + " (" + ports[0].portType + ") with " +
                  ports[1].label + " (" + ports[1].portType + ")");
  }
  plan.properties = planData(ports, requested);
  return plan;
}

// Only the part after the last dot counts: "dataport.corba_cdr.inport_ior" is a reference by its
// "_ior" ending, while "dataport.prior" is not.
bool isReferenceKey(const std::string& key) {
  const std::size_t dot = key.rfind('.');
  const std::string last = lower(dot == std::string::npos ? key : key.substr(dot + 1));
  const auto endsWith = [&](const char* suffix) {
    const std::string end(suffix);
    return last.size() >= end.size() && last.compare(last.size() - end.size(), end.size(), end) == 0;
  };
  return last == "ior" || last == "ref" || endsWith("_ior") || endsWith("_ref");
}

// Only wanted keys are tested, so extra keys in held do no harm and an empty wanted matches any
// connector. Values are compared without regard to case or outer blanks, keys exactly.
bool equivalentProperties(const Properties& wanted, const Properties& held) {
  constexpr const char* kPrefix = "dataport.";
  for (const auto& [key, value] : wanted) {
    if (key.rfind(kPrefix, 0) != 0 || isReferenceKey(key)) {
      continue;
    }
    const auto found = std::find_if(held.begin(), held.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    if (found == held.end() || lower(trimmed(found->second)) != lower(trimmed(value))) {
      return false;
    }
  }
  return true;
}

}  // namespace rtctl
