/*
 * Turns the XML form of a system file into a SystemProfile and back, using tinyxml2. readXml
 * parses the text, checks the root element and hands each section to the read functions, which
 * find elements and attributes by namespace and local name, so other prefixes and another element
 * order are accepted. Values are copied into the profile, because the parsed document ends with
 * readXml. writeXml passes one Writer down through the write functions, and each opens its
 * element, adds the attributes, then the children, and closes it. Empty or zero values that the
 * writer leaves out read back as empty or zero.
 */
#include <tinyxml2.h>

#include <cstring>

#include "Errors.h"
#include "ProfileForms.h"

namespace rtctl {
namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// These are compared character by character with the URI a file declares, so a declaration that
// differs at all makes its elements unknown to the reader. kXsi serves the writer only.
constexpr const char* kRts = "http://www.openrtp.org/namespaces/rts";
constexpr const char* kExt = "http://www.openrtp.org/namespaces/rts_ext";
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// The namespace prefix is bound to where e stands.
std::string namespaceOf(const XMLElement* e, const std::string& prefix) {
  // The empty prefix is looked up as plain "xmlns", the prefix "rts" as "xmlns:rts". The walk goes
  // from e outwards, so the innermost declaration wins, as XML scoping demands.
  const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (const XMLNode* node = e; node != nullptr; node = node->Parent()) {
    const XMLElement* element = node->ToElement();
    // The parent of the root element is the document, which is no element. Getting there means the
    // prefix is unbound, and the result is empty.
    if (element == nullptr) {
      break;
    }
    if (const char* uri = element->Attribute(declaration.c_str())) {
      return uri;
    }
  }
  return std::string();
}

// True when qualified, as written in e, is local in namespace ns. An
// attribute without a prefix matches any namespace: files written by hand
// often leave them out.
bool matches(const XMLElement* e, const char* qualified, const char* ns, const char* local,
             bool isAttribute) {
  const char* colon = std::strchr(qualified, ':');
  if (colon == nullptr) {
    // For an element without a prefix the default namespace decides, so a file with xmlns set to
    // the rts URI can leave its elements bare.
    return std::strcmp(qualified, local) == 0 && (isAttribute || namespaceOf(e, "") == ns);
  }
  // For "rts:id" the part before the colon is resolved and its URI compared, so "p:id" matches as
  // well where p is bound to ns. An unbound prefix resolves to an empty string, which equals
  // neither kRts nor kExt.
  return std::strcmp(colon + 1, local) == 0 &&
         namespaceOf(e, std::string(qualified, colon)) == ns;
}

// Looks at direct children only and keeps document order. Repeated entries such as rts:Components
// stand side by side under their parent with no list element around them, so each kind is gathered
// by name.
std::vector<const XMLElement*> children(const XMLElement* parent, const char* ns,
                                        const char* local) {
  std::vector<const XMLElement*> found;
  for (const XMLElement* e = parent->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    if (matches(e, e->Name(), ns, local, false)) {
      found.push_back(e);
    }
  }
  return found;
}

// Gives the first match or nullptr, so callers test the result before they use it. Further
// elements of the same name are ignored.
const XMLElement* child(const XMLElement* parent, const char* ns, const char* local) {
  const std::vector<const XMLElement*> found = children(parent, ns, local);
  return found.empty() ? nullptr : found.front();
}

// An absent attribute and an empty one both give an empty string. The writer depends on this when
// it omits empty values.
std::string attribute(const XMLElement* e, const char* ns, const char* local) {
  for (const XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
    if (matches(e, a->Name(), ns, local, true)) {
      return a->Value();
    }
  }
  return std::string();
}

std::string rts(const XMLElement* e, const char* local) { return attribute(e, kRts, local); }

// Pairs are appended in file order and a repeated name is kept twice, since nothing is looked up
// on the way.
Properties properties(const XMLElement* e) {
  Properties found;
  for (const XMLElement* p : children(e, kExt, "Properties")) {
    found.emplace_back(attribute(p, kExt, "name"), attribute(p, kExt, "value"));
  }
  return found;
}

// The braces fill PortEnd by position, so this order must follow the order of its fields.
PortEnd readEnd(const XMLElement* e) {
  return {rts(e, "componentId"), rts(e, "instanceName"), rts(e, "portName")};
}

// Reads both kinds of connector; data selects the element names and which attributes are taken.
// Fields of the other kind keep their defaults. The id is read before the ends are checked, so
// that the failure can name the connector.
ConnectorDecl readConnector(const XMLElement* e, bool data, const std::string& origin) {
  ConnectorDecl c;
  c.id = rts(e, "connectorId");
  c.name = rts(e, "name");
  c.properties = properties(e);
  const char* sourceName = data ? "sourceDataPort" : "sourceServicePort";
  const char* targetName = data ? "targetDataPort" : "targetServicePort";
  const XMLElement* source = child(e, kRts, sourceName);
  const XMLElement* target = child(e, kRts, targetName);
  if (source == nullptr || target == nullptr) {
    throw Failure(origin + ": connector '" + c.id + "' lacks its " + sourceName + " or " +
                  targetName);
  }
  c.source = readEnd(source);
  c.target = readEnd(target);
  if (data) {
    c.dataType = rts(e, "dataType");
    c.interfaceType = rts(e, "interfaceType");
    c.dataflowType = rts(e, "dataflowType");
    c.subscriptionType = rts(e, "subscriptionType");
    const std::string interval = rts(e, "pushInterval");
    // The empty case is handled first because profileDouble throws for text that is no number,
    // while this attribute may be absent. 0 stands for "not given", and writeConnector omits it
    // again.
    c.pushInterval = interval.empty() ? 0 : profileDouble(interval, origin + ": pushInterval");
  } else {
    c.transMethod = rts(e, "transMethod");
  }
  return c;
}

ComponentDecl readComponent(const XMLElement* e, const std::string& origin) {
  ComponentDecl c;
  c.id = rts(e, "id");
  c.pathUri = rts(e, "pathUri");
  c.instanceName = rts(e, "instanceName");
  // This assignment always replaces the struct's default of true, also when the attribute is
  // absent and profileBool gets an empty string.
  c.required = profileBool(rts(e, "isRequired"));
  c.activeConfigurationSet = rts(e, "activeConfigurationSet");
  for (const XMLElement* p : children(e, kRts, "DataPorts")) {
    c.dataPorts.push_back(rts(p, "name"));
  }
  for (const XMLElement* p : children(e, kRts, "ServicePorts")) {
    c.servicePorts.push_back(rts(p, "name"));
  }
  for (const XMLElement* set : children(e, kRts, "ConfigurationSets")) {
    ConfigurationSetDecl decl{rts(set, "id"), {}};
    for (const XMLElement* d : children(set, kRts, "ConfigurationData")) {
      decl.data.emplace_back(rts(d, "name"), rts(d, "data"));
    }
    c.configurationSets.push_back(std::move(decl));
  }
  for (const XMLElement* ec : children(e, kRts, "ExecutionContexts")) {
    const std::string rate = rts(ec, "rate");
    // A context without a rate gets 0, the value ContextDecl uses for "not given".
    c.contexts.push_back({rts(ec, "id"), rts(ec, "kind"),
                          rate.empty() ? 0 : profileDouble(rate, origin + ": rate")});
  }
  return c;
}

// In a reference, rts:id is the handle of the execution context, not the id of the component,
// which is in rts:componentId.
TargetRef readRef(const XMLElement* e) {
  return {rts(e, "componentId"), rts(e, "instanceName"), rts(e, "id")};
}

TargetDecl readTarget(const XMLElement* e, const std::string& origin) {
  TargetDecl t;
  // There is no default for the sequence: a missing one reaches profileLong as empty text and ends
  // the read with a Failure.
  t.sequence = profileLong(rts(e, "sequence"), origin + ": sequence");
  if (const XMLElement* target = child(e, kRts, "TargetComponent")) {
    t.target = readRef(target);
  }
  // A new TargetDecl starts as Wait, so Plain has to be set here for a target without a condition
  // element. If both elements are present, WaitTime wins and Preceding is not looked at.
  t.condition = TargetDecl::Condition::Plain;
  if (const XMLElement* wait = child(e, kRts, "WaitTime")) {
    t.condition = TargetDecl::Condition::Wait;
    t.waitMs = profileLong(rts(wait, "waitTime"), origin + ": waitTime");
  } else if (const XMLElement* preceding = child(e, kRts, "Preceding")) {
    t.condition = TargetDecl::Condition::Preceding;
    const std::string timeout = rts(preceding, "timeout");
    t.timeoutMs = timeout.empty() ? 0 : profileLong(timeout, origin + ": timeout");
    // The comparison is exact; any other text, or none, means that only the order counts.
    t.sync = rts(preceding, "sendingTiming") == "SYNC";
    for (const XMLElement* p : children(preceding, kRts, "PrecedingComponents")) {
      t.preceding.push_back(readRef(p));
    }
  }
  return t;
}

// A missing section gives an empty list, not a failure. Targets stay in document order; they are
// not sorted by sequence.
std::vector<TargetDecl> readTargets(const XMLElement* root, const char* section,
                                    const std::string& origin) {
  std::vector<TargetDecl> targets;
  if (const XMLElement* e = child(root, kRts, section)) {
    for (const XMLElement* t : children(e, kRts, "targets")) {
      targets.push_back(readTarget(t, origin));
    }
  }
  return targets;
}

// The writer: the prefixes every reader knows, elements in schema order.
class Writer {
 public:
  // The null file makes the printer write to memory, where text() picks the result up, and false
  // asks for indented output. The declaration must be pushed before the first element.
  Writer() : m_printer(nullptr, false) {
    m_printer.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
  }
  // The printer keeps the pointer to the name until close() prints the end tag, so pass a literal
  // or a string that lives that long, never a temporary.
  void open(const char* name) { m_printer.OpenElement(name); }
  void close() { m_printer.CloseElement(); }
  // Valid only between open() and the first child or close(), because the start tag is finished
  // then. The printer escapes characters such as & and < in the value.
  void attr(const char* name, const std::string& value) {
    m_printer.PushAttribute(name, value.c_str());
  }
  // Only when value is not empty.
  void optional(const char* name, const std::string& value) {
    if (!value.empty()) {
      attr(name, value);
    }
  }
  std::string text() const { return m_printer.CStr(); }

 private:
  tinyxml2::XMLPrinter m_printer;
};

void writeProperties(Writer& w, const Properties& properties) {
  for (const auto& [name, value] : properties) {
    w.open("rtsExt:Properties");
    w.attr("rtsExt:name", name);
    w.optional("rtsExt:value", value);
    w.close();
  }
}

void writeComponent(Writer& w, const ComponentDecl& c) {
  w.open("rts:Components");
  w.attr("xsi:type", "rtsExt:component_ext");
  w.attr("rts:id", c.id);
  w.attr("rts:pathUri", c.pathUri);
  w.attr("rts:instanceName", c.instanceName);
  w.attr("rts:compositeType", "None");
  w.attr("rts:isRequired", c.required ? "true" : "false");
  w.optional("rts:activeConfigurationSet", c.activeConfigurationSet);
  w.attr("rtsExt:visible", "true");
  // Both port lists have the same shape and differ only in element name and type. As children,
  // they must come after the last attribute of the component.
  const auto ports = [&](const std::vector<std::string>& names, const char* element,
                         const char* type) {
    for (const std::string& name : names) {
      w.open(element);
      w.attr("xsi:type", type);
      w.attr("rts:name", name);
      w.attr("rtsExt:visible", "true");
      w.close();
    }
  };
  ports(c.dataPorts, "rts:DataPorts", "rtsExt:dataport_ext");
  ports(c.servicePorts, "rts:ServicePorts", "rtsExt:serviceport_ext");
  for (const ConfigurationSetDecl& set : c.configurationSets) {
    w.open("rts:ConfigurationSets");
    w.attr("rts:id", set.id);
    for (const auto& [name, data] : set.data) {
      w.open("rts:ConfigurationData");
      w.attr("rts:name", name);
      w.optional("rts:data", data);
      w.close();
    }
    w.close();
  }
  for (const ContextDecl& ec : c.contexts) {
    w.open("rts:ExecutionContexts");
    w.attr("xsi:type", "rtsExt:execution_context_ext");
    w.attr("rts:id", ec.id);
    w.attr("rts:kind", ec.kind);
    w.attr("rts:rate", formatDouble(ec.rate));
    w.close();
  }
  // The profile holds no positions, so each component gets the same fixed location. The two calls
  // at the end close first the location, then the component.
  w.open("rtsExt:Location");
  for (const char* name : {"rtsExt:x", "rtsExt:y", "rtsExt:height", "rtsExt:width"}) {
    w.attr(name, "0");
  }
  w.attr("rtsExt:direction", "DOWN");
  w.close();
  w.close();
}

// The path goes into a property nested in the port element, and is left out when pathOf found
// none. readEnd does not read it back.
void writeEnd(Writer& w, const char* element, const PortEnd& end, const std::string& pathUri) {
  w.open(element);
  w.attr("xsi:type", "rtsExt:target_port_ext");
  w.attr("rts:componentId", end.componentId);
  w.attr("rts:instanceName", end.instanceName);
  w.attr("rts:portName", end.portName);
  if (!pathUri.empty()) {
    writeProperties(w, {{"COMPONENT_PATH_ID", pathUri}});
  }
  w.close();
}

// Both fields must match, since the id names a type: two instances of one type share it and differ
// only in instanceName.
std::string pathOf(const SystemProfile& profile, const PortEnd& end) {
  for (const ComponentDecl& c : profile.components) {
    if (c.id == end.componentId && c.instanceName == end.instanceName) {
      return c.pathUri;
    }
  }
  return std::string();
}

void writeConnector(Writer& w, const SystemProfile& profile, const ConnectorDecl& c, bool data) {
  w.open(data ? "rts:DataPortConnectors" : "rts:ServicePortConnectors");
  w.attr("xsi:type", data ? "rtsExt:dataport_connector_ext" : "rtsExt:serviceport_connector_ext");
  w.attr("rts:connectorId", c.id);
  w.attr("rts:name", c.name);
  if (data) {
    w.attr("rts:dataType", c.dataType);
    w.attr("rts:interfaceType", c.interfaceType);
    w.attr("rts:dataflowType", c.dataflowType);
    w.optional("rts:subscriptionType", c.subscriptionType);
    if (c.pushInterval != 0) {
      w.attr("rts:pushInterval", formatDouble(c.pushInterval));
    }
  } else {
    w.optional("rts:transMethod", c.transMethod);
  }
  writeEnd(w, data ? "rts:sourceDataPort" : "rts:sourceServicePort", c.source,
           pathOf(profile, c.source));
  writeEnd(w, data ? "rts:targetDataPort" : "rts:targetServicePort", c.target,
           pathOf(profile, c.target));
  writeProperties(w, c.properties);
  w.close();
}

void writeRef(Writer& w, const char* element, const TargetRef& ref) {
  w.open(element);
  w.attr("rts:componentId", ref.componentId);
  w.attr("rts:instanceName", ref.instanceName);
  w.attr("rts:id", ref.contextId);
  w.close();
}

void writeTargets(Writer& w, const char* section, const std::vector<TargetDecl>& targets) {
  // Leaving the section out loses nothing, since readTargets returns an empty list when it is
  // missing.
  if (targets.empty()) {
    return;
  }
  w.open(section);
  for (const TargetDecl& t : targets) {
    w.open("rts:targets");
    w.attr("xsi:type", "rtsExt:condition_ext");
    w.attr("rts:sequence", std::to_string(t.sequence));
    // The schema puts the condition before the target.
    if (t.condition == TargetDecl::Condition::Preceding) {
      w.open("rts:Preceding");
      w.attr("rts:sendingTiming", t.sync ? "SYNC" : "ASYNC");
      w.attr("rts:timeout", std::to_string(t.timeoutMs));
      for (const TargetRef& p : t.preceding) {
        writeRef(w, "rts:PrecedingComponents", p);
      }
      w.close();
    } else {
      w.open("rts:WaitTime");
      // Plain targets end up here too. One with waitMs at its default is written as waitTime="0"
      // and so reads back as Wait with 0 ms.
      w.attr("rts:waitTime", std::to_string(t.waitMs));
      w.close();
    }
    writeRef(w, "rts:TargetComponent", t.target);
    w.close();
  }
  w.close();
}

}  // namespace

SystemProfile readXml(const std::string& text, const std::string& origin) {
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    throw Failure(origin + ": not well-formed XML (" + document.ErrorStr() + ")");
  }
  const XMLElement* root = document.RootElement();
  // RootElement is null when the text holds no element, so that test must come before the name is
  // taken.
  if (root == nullptr || !matches(root, root->Name(), kRts, "RtsProfile", false)) {
    throw Failure(origin + ": no rts:RtsProfile element (namespace " + std::string(kRts) + ")");
  }
  SystemProfile profile;
  // These assignments replace the defaults of SystemProfile even when the attribute is absent,
  // leaving the field empty.
  profile.id = rts(root, "id");
  profile.abstract = rts(root, "abstract");
  profile.version = rts(root, "version");
  profile.creationDate = rts(root, "creationDate");
  profile.updateDate = rts(root, "updateDate");
  for (const XMLElement* e : children(root, kRts, "Components")) {
    profile.components.push_back(readComponent(e, origin));
  }
  for (const XMLElement* e : children(root, kRts, "DataPortConnectors")) {
    profile.dataConnectors.push_back(readConnector(e, true, origin));
  }
  for (const XMLElement* e : children(root, kRts, "ServicePortConnectors")) {
    profile.serviceConnectors.push_back(readConnector(e, false, origin));
  }
  profile.activation = readTargets(root, "Activation", origin);
  profile.deactivation = readTargets(root, "Deactivation", origin);
  return profile;
}

std::string writeXml(const SystemProfile& profile) {
  Writer w;
  w.open("rts:RtsProfile");
  // The declarations go on the root so that they cover the whole tree. Without them the prefixes
  // used below would be unbound, and readXml would reject the result.
  w.attr("xmlns:rts", kRts);
  w.attr("xmlns:rtsExt", kExt);
  w.attr("xmlns:xsi", kXsi);
  w.attr("rts:id", profile.id);
  w.attr("rts:abstract", profile.abstract);
  w.attr("rts:version", profile.version);
  w.attr("rts:creationDate", profile.creationDate);
  w.attr("rts:updateDate", profile.updateDate);
  for (const ComponentDecl& c : profile.components) {
    writeComponent(w, c);
  }
  for (const ConnectorDecl& c : profile.dataConnectors) {
    writeConnector(w, profile, c, true);
  }
  for (const ConnectorDecl& c : profile.serviceConnectors) {
    writeConnector(w, profile, c, false);
  }
  writeTargets(w, "rts:Activation", profile.activation);
  writeTargets(w, "rts:Deactivation", profile.deactivation);
  w.close();
  return w.text();
}

}  // namespace rtctl
