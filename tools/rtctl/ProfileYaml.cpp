/*
 * Turns the YAML form of a system file into a SystemProfile and back, using yaml-cpp. readYaml
 * loads the text, takes the map under rtsProfile and passes its parts to the read functions, which
 * fetch values through text() and list(), so absent keys become empty strings and empty lists.
 * Errors the library throws on the way are caught in readYaml and rethrown as a Failure with the
 * origin. writeYaml sends one Emitter through the put functions, which append to the same stream,
 * so each Begin must be matched by its End and a key must be followed by exactly one value.
 */
#include <yaml-cpp/yaml.h>

#include <cstdio>

#include "Errors.h"
#include "ProfileForms.h"

namespace rtctl {
namespace {

// Returns the scalar as it stands in the file, without type conversion: 1000.0 comes back as
// "1000.0" for profileDouble to read. A missing key and a null both give an empty string.
std::string text(const YAML::Node& node, const char* key) {
  const YAML::Node value = node[key];
  // The test for a missing key must come first, because type queries such as IsNull throw on the
  // node such a lookup returns.
  if (!value || value.IsNull()) {
    return std::string();
  }
  if (!value.IsScalar()) {
    // The mark carries the position in the text into the message, and readYaml adds the origin
    // when it catches this.
    throw YAML::Exception(value.Mark(), std::string(key) + " is no single value");
  }
  return value.Scalar();
}

// Every element of the list under key; none when it is absent.
std::vector<YAML::Node> list(const YAML::Node& node, const char* key) {
  // A value that is not a sequence, such as a map, is treated like an absent one. The nodes in the
  // result are handles on the loaded document, not deep copies.
  std::vector<YAML::Node> found;
  const YAML::Node value = node[key];
  if (value && value.IsSequence()) {
    for (const YAML::Node& element : value) {
      found.push_back(element);
    }
  }
  return found;
}

Properties properties(const YAML::Node& node) {
  Properties found;
  // The key has two colons here, while the XML form has a prefix and one colon.
  for (const YAML::Node& p : list(node, "rtsExt::properties")) {
    found.emplace_back(text(p, "name"), text(p, "value"));
  }
  return found;
}

// The library writes dates as {year, month, ...}; a plain string is taken too.
std::string date(const YAML::Node& node, const char* key) {
  const YAML::Node value = node[key];
  if (!value || !value.IsMap()) {
    // Also covers a missing or null date, which gives an empty string.
    return text(node, key);
  }
  char formatted[32];
  // Missing fields get the fallbacks, so {year: 2024, month: 3, day: 5} becomes
  // "2024-03-05T00:00:00". The zero padding gives the form SystemProfile documents for its dates,
  // 19 characters, which fits the buffer.
  std::snprintf(formatted, sizeof formatted, "%04d-%02d-%02dT%02d:%02d:%02d",
                value["year"].as<int>(0), value["month"].as<int>(1), value["day"].as<int>(1),
                value["hour"].as<int>(0), value["minute"].as<int>(0), value["second"].as<int>(0));
  return formatted;
}

PortEnd readEnd(const YAML::Node& node) {
  return {text(node, "componentId"), text(node, "instanceName"), text(node, "portName")};
}

// The key "id" holds the handle of the execution context; the component is named by the other two.
TargetRef readRef(const YAML::Node& node) {
  return {text(node, "componentId"), text(node, "instanceName"), text(node, "id")};
}

// Fills the same fields as its XML counterpart, with data choosing the keys. The id is read before
// the ends are checked so that the failure can name the connector.
ConnectorDecl readConnector(const YAML::Node& node, bool data, const std::string& origin) {
  ConnectorDecl c;
  c.id = text(node, "connectorId");
  c.name = text(node, "name");
  c.properties = properties(node);
  const char* sourceName = data ? "sourceDataPort" : "sourceServicePort";
  const char* targetName = data ? "targetDataPort" : "targetServicePort";
  if (!node[sourceName] || !node[targetName]) {
    throw Failure(origin + ": connector '" + c.id + "' lacks its " + sourceName + " or " +
                  targetName);
  }
  c.source = readEnd(node[sourceName]);
  c.target = readEnd(node[targetName]);
  if (data) {
    c.dataType = text(node, "dataType");
    c.interfaceType = text(node, "interfaceType");
    c.dataflowType = text(node, "dataflowType");
    c.subscriptionType = text(node, "subscriptionType");
    const std::string interval = text(node, "pushInterval");
    // An absent interval must not reach profileDouble, which throws for text that is no number. It
    // becomes 0, and putConnectors leaves 0 out again.
    c.pushInterval = interval.empty() ? 0 : profileDouble(interval, origin + ": pushInterval");
  } else {
    c.transMethod = text(node, "transMethod");
  }
  return c;
}

ComponentDecl readComponent(const YAML::Node& node, const std::string& origin) {
  ComponentDecl c;
  c.id = text(node, "id");
  c.pathUri = text(node, "pathUri");
  c.instanceName = text(node, "instanceName");
  // The default of true in ComponentDecl is always replaced, also when the key is absent and
  // profileBool gets an empty string.
  c.required = profileBool(text(node, "isRequired"));
  c.activeConfigurationSet = text(node, "activeConfigurationSet");
  for (const YAML::Node& p : list(node, "dataPorts")) {
    c.dataPorts.push_back(text(p, "name"));
  }
  for (const YAML::Node& p : list(node, "servicePorts")) {
    c.servicePorts.push_back(text(p, "name"));
  }
  for (const YAML::Node& set : list(node, "configurationSets")) {
    ConfigurationSetDecl decl{text(set, "id"), {}};
    for (const YAML::Node& d : list(set, "configurationData")) {
      decl.data.emplace_back(text(d, "name"), text(d, "data"));
    }
    c.configurationSets.push_back(std::move(decl));
  }
  for (const YAML::Node& ec : list(node, "executionContexts")) {
    const std::string rate = text(ec, "rate");
    // As with the push interval, a missing rate becomes 0 instead of a failure.
    c.contexts.push_back({text(ec, "id"), text(ec, "kind"),
                          rate.empty() ? 0 : profileDouble(rate, origin + ": rate")});
  }
  return c;
}

TargetDecl readTarget(const YAML::Node& node, const std::string& origin) {
  TargetDecl t;
  // A target without a sequence fails here, since the empty text goes to profileLong unguarded.
  t.sequence = profileLong(text(node, "sequence"), origin + ": sequence");
  if (node["targetComponent"]) {
    t.target = readRef(node["targetComponent"]);
  }
  // TargetDecl starts as Wait, so a target without a condition has to be set to Plain.
  t.condition = TargetDecl::Condition::Plain;
  const YAML::Node condition = node["condition"];
  if (condition && condition["waitTime"]) {
    t.condition = TargetDecl::Condition::Wait;
    // The key occurs twice, once for the kind of condition and once for its value: {waitTime:
    // {waitTime: 500}} gives 500 ms. It is tested before preceding and wins if both are there.
    t.waitMs = profileLong(text(condition["waitTime"], "waitTime"), origin + ": waitTime");
  } else if (condition && condition["preceding"]) {
    const YAML::Node preceding = condition["preceding"];
    t.condition = TargetDecl::Condition::Preceding;
    const std::string timeout = text(preceding, "timeout");
    t.timeoutMs = timeout.empty() ? 0 : profileLong(timeout, origin + ": timeout");
    t.sync = text(preceding, "sendingTiming") == "SYNC";
    for (const YAML::Node& p : list(preceding, "precedingComponents")) {
      t.preceding.push_back(readRef(p));
    }
  }
  return t;
}

// The section is a map whose "targets" key holds the list. Either one missing gives no targets,
// and file order is kept without sorting by sequence.
std::vector<TargetDecl> readTargets(const YAML::Node& root, const char* section,
                                    const std::string& origin) {
  std::vector<TargetDecl> targets;
  if (root[section]) {
    for (const YAML::Node& t : list(root[section], "targets")) {
      targets.push_back(readTarget(t, origin));
    }
  }
  return targets;
}

// Every string quoted, so that "0" or "true" reads back as text.
void put(YAML::Emitter& out, const char* key, const std::string& value) {
  // DoubleQuoted applies to the next value only, so it has to be given again for each string.
  // Numbers and booleans must not go through here, or they would be written as text.
  out << YAML::Key << key << YAML::Value << YAML::DoubleQuoted << value;
}

void putOptional(YAML::Emitter& out, const char* key, const std::string& value) {
  if (!value.empty()) {
    put(out, key, value);
  }
}

void putDate(YAML::Emitter& out, const char* key, const std::string& value) {
  // sscanf stops at the first mismatch and leaves the remaining variables alone, so these are the
  // values of missing parts. "2024-03-05" gives midnight of that day, and an empty string gives
  // year 0, month 1, day 1. Fractions or a zone after the seconds are ignored.
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::sscanf(value.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second);
  out << YAML::Key << key << YAML::Value << YAML::Flow << YAML::BeginMap;
  out << YAML::Key << "year" << YAML::Value << year << YAML::Key << "month" << YAML::Value
      << month << YAML::Key << "day" << YAML::Value << day << YAML::Key << "hour" << YAML::Value
      << hour << YAML::Key << "minute" << YAML::Value << minute << YAML::Key << "second"
      << YAML::Value << second;
  out << YAML::EndMap;
}

void putProperties(YAML::Emitter& out, const Properties& properties) {
  // Without this the key would be written with an empty list; list() reads an absent key the same
  // way.
  if (properties.empty()) {
    return;
  }
  out << YAML::Key << "rtsExt::properties" << YAML::Value << YAML::BeginSeq;
  for (const auto& [name, value] : properties) {
    // Flow puts one pair on one line. It holds only for the map opened next, so it is repeated in
    // the loop.
    out << YAML::Flow << YAML::BeginMap;
    put(out, "name", name);
    put(out, "value", value);
    out << YAML::EndMap;
  }
  out << YAML::EndSeq;
}

void putNames(YAML::Emitter& out, const char* key, const std::vector<std::string>& names) {
  if (names.empty()) {
    return;
  }
  out << YAML::Key << key << YAML::Value << YAML::BeginSeq;
  for (const std::string& name : names) {
    out << YAML::Flow << YAML::BeginMap;
    put(out, "name", name);
    out << YAML::EndMap;
  }
  out << YAML::EndSeq;
}

// Writes one entry of the components sequence, so the caller must have opened that sequence.
void putComponent(YAML::Emitter& out, const ComponentDecl& c) {
  out << YAML::BeginMap;
  put(out, "id", c.id);
  put(out, "pathUri", c.pathUri);
  put(out, "instanceName", c.instanceName);
  put(out, "compositeType", "None");
  // Streamed as a bool, so it appears as an unquoted true or false.
  out << YAML::Key << "isRequired" << YAML::Value << c.required;
  putOptional(out, "activeConfigurationSet", c.activeConfigurationSet);
  out << YAML::Key << "rtsExt::visible" << YAML::Value << true;
  putNames(out, "dataPorts", c.dataPorts);
  putNames(out, "servicePorts", c.servicePorts);
  if (!c.configurationSets.empty()) {
    out << YAML::Key << "configurationSets" << YAML::Value << YAML::BeginSeq;
    for (const ConfigurationSetDecl& set : c.configurationSets) {
      out << YAML::BeginMap;
      put(out, "id", set.id);
      // A set without parameters keeps its id and only loses the configurationData key, so it
      // still exists after reading.
      if (!set.data.empty()) {
        out << YAML::Key << "configurationData" << YAML::Value << YAML::BeginSeq;
        for (const auto& [name, data] : set.data) {
          out << YAML::Flow << YAML::BeginMap;
          put(out, "name", name);
          putOptional(out, "data", data);
          out << YAML::EndMap;
        }
        out << YAML::EndSeq;
      }
      out << YAML::EndMap;
    }
    out << YAML::EndSeq;
  }
  if (!c.contexts.empty()) {
    out << YAML::Key << "executionContexts" << YAML::Value << YAML::BeginSeq;
    for (const ContextDecl& ec : c.contexts) {
      out << YAML::Flow << YAML::BeginMap;
      put(out, "id", ec.id);
      put(out, "kind", ec.kind);
      // formatDouble returns a string, but it is streamed without quotes and so stands in the file
      // as a plain number such as 1000.0.
      out << YAML::Key << "rate" << YAML::Value << formatDouble(ec.rate);
      out << YAML::EndMap;
    }
    out << YAML::EndSeq;
  }
  // The same fixed position for each component, as the profile holds none. The last two EndMap
  // close first the location, then the component.
  out << YAML::Key << "rtsExt::location" << YAML::Value << YAML::Flow << YAML::BeginMap;
  for (const char* key : {"x", "y", "height", "width"}) {
    out << YAML::Key << key << YAML::Value << 0;
  }
  put(out, "direction", "DOWN");
  out << YAML::EndMap;
  out << YAML::EndMap;
}

void putEnd(YAML::Emitter& out, const char* key, const PortEnd& end) {
  out << YAML::Key << key << YAML::Value << YAML::Flow << YAML::BeginMap;
  put(out, "componentId", end.componentId);
  put(out, "instanceName", end.instanceName);
  put(out, "portName", end.portName);
  out << YAML::EndMap;
}

// Writes no key, so it fits both uses in putTargets: as the value of targetComponent and as an
// element of precedingComponents.
void putRef(YAML::Emitter& out, const TargetRef& ref) {
  out << YAML::Flow << YAML::BeginMap;
  put(out, "componentId", ref.componentId);
  put(out, "instanceName", ref.instanceName);
  put(out, "id", ref.contextId);
  out << YAML::EndMap;
}

// The parameter list hides the function list() in this body. An empty vector writes nothing, not
// even the key.
void putConnectors(YAML::Emitter& out, const char* key, const std::vector<ConnectorDecl>& list,
                   bool data) {
  if (list.empty()) {
    return;
  }
  out << YAML::Key << key << YAML::Value << YAML::BeginSeq;
  for (const ConnectorDecl& c : list) {
    out << YAML::BeginMap;
    put(out, "connectorId", c.id);
    put(out, "name", c.name);
    if (data) {
      put(out, "dataType", c.dataType);
      put(out, "interfaceType", c.interfaceType);
      put(out, "dataflowType", c.dataflowType);
      putOptional(out, "subscriptionType", c.subscriptionType);
      // 0 means no interval was given, and the reader restores it from the missing key.
      if (c.pushInterval != 0) {
        out << YAML::Key << "pushInterval" << YAML::Value << formatDouble(c.pushInterval);
      }
    } else {
      putOptional(out, "transMethod", c.transMethod);
    }
    putEnd(out, data ? "sourceDataPort" : "sourceServicePort", c.source);
    putEnd(out, data ? "targetDataPort" : "targetServicePort", c.target);
    putProperties(out, c.properties);
    out << YAML::EndMap;
  }
  out << YAML::EndSeq;
}

void putTargets(YAML::Emitter& out, const char* key, const std::vector<TargetDecl>& targets) {
  if (targets.empty()) {
    return;
  }
  out << YAML::Key << key << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "targets" << YAML::Value << YAML::BeginSeq;
  for (const TargetDecl& t : targets) {
    out << YAML::BeginMap;
    out << YAML::Key << "sequence" << YAML::Value << t.sequence;
    out << YAML::Key << "targetComponent" << YAML::Value;
    putRef(out, t.target);
    // Every target gets a condition: the library cannot load one without.
    out << YAML::Key << "condition" << YAML::Value << YAML::BeginMap;
    if (t.condition == TargetDecl::Condition::Preceding) {
      out << YAML::Key << "preceding" << YAML::Value << YAML::BeginMap;
      put(out, "sendingTiming", t.sync ? "SYNC" : "ASYNC");
      out << YAML::Key << "timeout" << YAML::Value << t.timeoutMs;
      out << YAML::Key << "precedingComponents" << YAML::Value << YAML::BeginSeq;
      for (const TargetRef& p : t.preceding) {
        putRef(out, p);
      }
      // Closes the sequence and the preceding map; the condition and the target are closed below,
      // for both branches.
      out << YAML::EndSeq << YAML::EndMap;
    } else {
      // Repeats the doubled key that readTarget expects. Plain targets come through here as well,
      // so one with waitMs at 0 reads back as Wait with 0 ms.
      out << YAML::Key << "waitTime" << YAML::Value << YAML::Flow << YAML::BeginMap
          << YAML::Key << "waitTime" << YAML::Value << t.waitMs << YAML::EndMap;
    }
    out << YAML::EndMap;
    out << YAML::EndMap;
  }
  out << YAML::EndSeq << YAML::EndMap;
}

}  // namespace

// The parameter is called source because the name text would hide the helper that the body calls.
SystemProfile readYaml(const std::string& source, const std::string& origin) {
  try {
    const YAML::Node document = YAML::Load(source);
    const YAML::Node root = document["rtsProfile"];
    // Text that is empty loads as a null node, in which the lookup finds nothing, so it ends here
    // too. The missing-key test must stay ahead of IsMap, which would throw on such a node.
    if (!root || !root.IsMap()) {
      throw Failure(origin + ": no rtsProfile at the top");
    }
    SystemProfile profile;
    profile.id = text(root, "id");
    profile.abstract = text(root, "abstract");
    profile.version = text(root, "version");
    profile.creationDate = date(root, "creationDate");
    profile.updateDate = date(root, "updateDate");
    for (const YAML::Node& c : list(root, "components")) {
      profile.components.push_back(readComponent(c, origin));
    }
    for (const YAML::Node& c : list(root, "dataPortConnectors")) {
      profile.dataConnectors.push_back(readConnector(c, true, origin));
    }
    for (const YAML::Node& c : list(root, "servicePortConnectors")) {
      profile.serviceConnectors.push_back(readConnector(c, false, origin));
    }
    profile.activation = readTargets(root, "activation", origin);
    profile.deactivation = readTargets(root, "deactivation", origin);
    return profile;
  } catch (const YAML::Exception& error) {
    // Covers syntax errors from Load as well as lookups that meet the wrong kind of node. The
    // failures raised above already begin with the origin.
    throw Failure(origin + ": " + error.what());
  }
}

std::string writeYaml(const SystemProfile& profile) {
  YAML::Emitter out;
  out << YAML::BeginMap << YAML::Key << "rtsProfile" << YAML::Value << YAML::BeginMap;
  put(out, "id", profile.id);
  put(out, "abstract", profile.abstract);
  put(out, "version", profile.version);
  putDate(out, "creationDate", profile.creationDate);
  putDate(out, "updateDate", profile.updateDate);
  if (!profile.components.empty()) {
    out << YAML::Key << "components" << YAML::Value << YAML::BeginSeq;
    for (const ComponentDecl& c : profile.components) {
      putComponent(out, c);
    }
    out << YAML::EndSeq;
  }
  putConnectors(out, "dataPortConnectors", profile.dataConnectors, true);
  putConnectors(out, "servicePortConnectors", profile.serviceConnectors, false);
  putTargets(out, "activation", profile.activation);
  putTargets(out, "deactivation", profile.deactivation);
  // Closes the rtsProfile map and the outer one. Until both are closed the document is incomplete.
  out << YAML::EndMap << YAML::EndMap;
  // The emitter does not end the last line itself, so the newline is added here.
  return std::string(out.c_str()) + "\n";
}

}  // namespace rtctl
