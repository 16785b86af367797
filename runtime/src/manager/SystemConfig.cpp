#include "SystemConfig.h"

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <coil/Properties.h>
#include <rtm/CorbaPort.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include "Hooks.h"
#include "KeyValues.h"
#include "Log.h"
#include "Text.h"

namespace RTC {
namespace detail {
namespace {

// A port named in a preconnect entry as "<instance>.<port>": null, with a line
// on standard error naming the entry, when either is unknown.
PortBase* findNamedPort(Manager& mgr, const std::string& qualified, const std::string& entry) {
  std::size_t dot = qualified.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == qualified.size()) {
    std::cerr << "manager.components.preconnect: '" << qualified
              << "' is not <instance>.<port> in entry '" << entry << "'" << std::endl;
    return nullptr;
  }
  std::string instance = qualified.substr(0, dot);
  std::string port = qualified.substr(dot + 1);
  RTObject_impl* comp = mgr.getComponent(instance.c_str());
  if (comp == nullptr) {
    std::cerr << "manager.components.preconnect: no component '" << instance << "' in entry '"
              << entry << "'" << std::endl;
    return nullptr;
  }
  PortBase* found = comp->findPort(port.c_str());
  if (found == nullptr) {
    std::cerr << "manager.components.preconnect: component '" << instance << "' has no port '"
              << port << "' in entry '" << entry << "'" << std::endl;
  }
  return found;
}

// Adds "key=value&key=value" to props; a pair without '=' is reported.
bool addOptions(const std::string& options, coil::Properties& props, const std::string& entry) {
  std::string bad;
  if (!setKeyValues(splitOutsideParentheses(options, '&'), props, bad)) {
    std::cerr << "manager.components.preconnect: '" << bad << "' is not key=value in entry '"
              << entry << "'" << std::endl;
    return false;
  }
  return true;
}

// Parses one preconnect entry into its source port, its peers and the
// connection properties. Two forms:
//   Comp0.port:Comp1.port(key=value&...)   parentheses optional
//   Comp0.port?port=Comp1.port&key=value   port= may repeat
bool parseConnection(const std::string& entry, std::string& source, std::vector<std::string>& peers,
                     coil::Properties& props) {
  std::size_t query = entry.find('?');
  if (query != std::string::npos) {
    source = trim(entry.substr(0, query));
    for (const std::string& pair : splitOutsideParentheses(entry.substr(query + 1), '&')) {
      std::string key;
      std::string value;
      if (splitPair(pair, '=', key, value) && key == "port") {
        peers.push_back(value);
      } else if (!addOptions(pair, props, entry)) {
        return false;
      }
    }
  } else {
    std::string body = entry;
    std::size_t open = body.find('(');
    if (open != std::string::npos) {
      if (body.back() != ')') {
        std::cerr << "manager.components.preconnect: unbalanced parentheses in entry '" << entry
                  << "'" << std::endl;
        return false;
      }
      if (!addOptions(body.substr(open + 1, body.size() - open - 2), props, entry)) {
        return false;
      }
      body = body.substr(0, open);
    }
    std::size_t colon = body.find(':');
    if (colon != std::string::npos) {
      source = trim(body.substr(0, colon));
      peers.push_back(trim(body.substr(colon + 1)));
    }
  }
  if (source.empty() || peers.empty()) {
    std::cerr << "manager.components.preconnect: entry '" << entry
              << "' names no pair of ports (Comp0.port:Comp1.port or Comp0.port?port=Comp1.port)"
              << std::endl;
    return false;
  }
  return true;
}

// The options of an entry as written, in order: the "key=value" items
// between its parentheses, or those after '?' other than port=.
std::vector<std::string> entryOptions(const std::string& entry) {
  std::vector<std::string> options;
  std::size_t query = entry.find('?');
  if (query != std::string::npos) {
    for (const std::string& pair : splitOutsideParentheses(entry.substr(query + 1), '&')) {
      std::string key;
      std::string value;
      if (!splitPair(pair, '=', key, value) || key != "port") {
        options.push_back(pair);
      }
    }
    return options;
  }
  std::size_t open = entry.find('(');
  if (open != std::string::npos) {
    options = splitOutsideParentheses(entry.substr(open + 1, entry.size() - open - 2), '&');
  }
  return options;
}

// OpenRTM-aist 1.1 reads an entry only as "Comp0.port:Comp1.port(key=value&
// ...)" with at least one option: it takes the text after '(' unchecked and
// knows no '?' form, and crashes on an entry without parentheses, with empty
// ones or in that form. Such an entry is still connected here, with one line
// giving its portable spelling (dataflow_type=push, which OpenRTM-aist sets
// anyway, where it has no option).
void warnIfUnportable(const std::string& entry, const std::string& source,
                      const std::vector<std::string>& peers) {
  std::vector<std::string> options = entryOptions(entry);
  if (entry.find('?') == std::string::npos && entry.find('(') != std::string::npos &&
      !options.empty()) {
    return;
  }
  std::string joined = options.empty() ? "dataflow_type=push" : options.front();
  for (std::size_t i = 1; i < options.size(); ++i) {
    joined += "&" + options[i];
  }
  std::string portable;
  for (const std::string& peer : peers) {
    portable += (portable.empty() ? "" : ", ") + source + ":" + peer + "(" + joined + ")";
  }
  std::cerr << "manager.components.preconnect: OpenRTM-aist 1.1 would fail on entry '" << entry
            << "'; write it '" << portable << "'" << std::endl;
}

void connectEntry(Manager& mgr, Hooks* network, const std::string& entry) {
  std::string source;
  std::vector<std::string> peers;
  coil::Properties props;
  if (!parseConnection(entry, source, peers, props)) {
    return;
  }
  warnIfUnportable(entry, source, peers);
  PortBase* a = findNamedPort(mgr, source, entry);
  if (a == nullptr) {
    return;
  }
  for (const std::string& peer : peers) {
    PortBase* b = findNamedPort(mgr, peer, entry);
    if (b != nullptr && (network == nullptr || !network->connectThroughObjects(*a, *b, props))) {
      connectPorts(*a, *b, props);
    }
  }
}

// Returns true for a reference that names where to find the object rather
// than the object itself, so that looking it up again may find another (a
// provider started later, or restarted elsewhere).
bool looksUp(const std::string& ref) {
  return ref.compare(0, 10, "corbaname:") == 0 || ref.compare(0, 9, "corbaloc:") == 0;
}

// Binds the consumer to ref. A corbaname: or corbaloc: reference is kept
// bound: looked up again in the background while it cannot be resolved and
// whenever its object seems gone.
void bindConsumerEntry(Hooks& network, const std::string& key, CorbaPort& port,
                       const std::string& consumer, const std::string& ref) {
  const bool keep = looksUp(ref);
  const char* const nil_after = keep ? "; the consumer stays nil until it resolves (tried again "
                                       "every second)"
                                     : "; the consumer stays nil";
  std::string failure;
  CORBA::Object_var obj;
  try {
    obj = network.resolve(ref);
  } catch (const CORBA::Exception& e) {
    failure = "cannot resolve " + quotedReference(ref) + " (" + e._name() + ")";
  }
  if (failure.empty() && CORBA::is_nil(obj.in())) {
    failure = quotedReference(ref) + " is a nil reference";
  }
  if (failure.empty()) {
    try {
      if (port.bindConsumer(consumer.c_str(), obj.in())) {
        log(LogLevel::Info, "bound " + key + " to " + ref);
      } else {
        failure = quotedReference(ref) + " does not designate an object of the consumer's type";
      }
    } catch (const CORBA::Exception& e) {
      failure = "cannot ask " + quotedReference(ref) + " for its type (" + e._name() + ")";
    }
  }
  if (!failure.empty()) {
    std::cerr << key << ": " << failure << nil_after << std::endl;
  }
  if (keep) {
    port.keepConsumerBound(consumer.c_str(), key, ref);
  }
}

// Binds a provider's reference in the naming service under the name of a
// corbaname: URL, so that a consumer elsewhere finds it by the same URL.
void publishProviderEntry(Hooks& network, const std::string& key, CorbaPort& port,
                          const std::string& provider, const std::string& url) {
  CORBA::Object_var ref = port.providerReference(provider.c_str());
  std::string failure = network.publishName(url, ref.in());
  if (failure.empty()) {
    log(LogLevel::Info, "published " + key + " as " + url);
  } else {
    std::cerr << key << ": " << failure << std::endl;
  }
}

// One key "port.<instance>.<port>.<interface instance>" below the "port"
// node, given as "<instance>.<port>.<interface instance>": a consumer is
// bound to the reference the value names, a provider is published under the
// corbaname: URL the value gives. Port and interface names may hold dots: the
// port is the one whose name, followed by a dot, starts the rest of the key.
void portEntry(Manager& mgr, Hooks& network, const std::string& name, const std::string& value) {
  const std::string key = "port." + name;
  std::size_t dot = name.find('.');
  RTObject_impl* comp =
      dot == std::string::npos ? nullptr : mgr.getComponent(name.substr(0, dot).c_str());
  if (comp == nullptr) {
    std::cerr << key << ": no component '" << name.substr(0, dot) << "'" << std::endl;
    return;
  }
  std::string rest = name.substr(dot + 1);
  CorbaPort* port = nullptr;
  std::string instance;
  for (PortBase* p : comp->getPorts()) {
    std::string prefix = std::string(p->getName()) + ".";
    CorbaPort* service = dynamic_cast<CorbaPort*>(p);
    if (service != nullptr && rest.size() > prefix.size() &&
        rest.compare(0, prefix.size(), prefix) == 0) {
      port = service;
      instance = rest.substr(prefix.size());
      break;
    }
  }
  if (port == nullptr) {
    std::cerr << key << ": component '" << comp->getInstanceName()
              << "' has no service port that starts '" << rest << "'" << std::endl;
    return;
  }
  for (const CorbaPort::InterfaceInfo& info : port->interfaces()) {
    if (info.instance_name != instance) {
      continue;
    }
    if (info.provided) {
      publishProviderEntry(network, key, *port, instance, value);
    } else {
      bindConsumerEntry(network, key, *port, instance, value);
    }
    return;
  }
  std::cerr << key << ": port '" << port->getName() << "' has no consumer or provider '"
            << instance << "'" << std::endl;
}

}  // namespace

void precreateComponents(Manager& mgr) {
  for (const std::string& entry : splitOutsideParentheses(
           mgr.getConfig().getProperty("manager.components.precreate", ""), ',')) {
    // createComponent reports a refusal on standard error itself.
    if (mgr.createComponent(entry.c_str()) == nullptr) {
      log(LogLevel::Warn, "manager.components.precreate: '" + entry + "' was not created");
    }
  }
}

void preconnectPorts(Manager& mgr) {
  std::shared_ptr<Hooks> network = liveNetwork();
  coil::Properties& config = mgr.getConfig();
  for (const std::string& entry :
       splitOutsideParentheses(config.getProperty("manager.components.preconnect", ""), ',')) {
    connectEntry(mgr, network.get(), entry);
  }
  coil::Properties* bindings = config.findNode("port");
  // Without a network (no ORB) activateManager has refused already.
  if (bindings == nullptr || !network) {
    return;
  }
  for (const std::string& name : bindings->propertyNames()) {
    std::string value = trim(bindings->getProperty(name, ""));
    if (!value.empty()) {
      portEntry(mgr, *network, name, value);
    }
  }
}

void preactivateComponents(Manager& mgr) {
  coil::Properties& config = mgr.getConfig();
  std::vector<std::string> names =
      splitOutsideParentheses(config.getProperty("manager.components.preactivation", ""), ',');
  std::vector<std::string> misspelt =
      splitOutsideParentheses(config.getProperty("manager.components.preactivate", ""), ',');
  if (!misspelt.empty()) {
    log(LogLevel::Warn,
        "manager.components.preactivate is read as manager.components.preactivation");
    for (const std::string& name : misspelt) {
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
      }
    }
  }
  for (const std::string& name : names) {
    RTObject_impl* comp = mgr.getComponent(name.c_str());
    if (comp == nullptr) {
      std::cerr << "manager.components.preactivation: no component '" << name << "'" << std::endl;
      continue;
    }
    ExecutionContextBase* ec = comp->getExecutionContextBase(0);
    if (ec == nullptr || ec->activate_component(comp) != RTC_OK) {
      std::cerr << "manager.components.preactivation: cannot activate '" << name << "'"
                << std::endl;
    } else {
      log(LogLevel::Info, "activation of " + name + " requested");
    }
  }
}

}  // namespace detail
}  // namespace RTC
