// Manager::createComponent, one step per function: the arguments, the
// factory, the instance limit, the name, the properties, the context, the
// component's initialisation and its admission to the instance list.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>

#include <rtm/ExecutionContextBase.h>
#include <rtm/RTObject.h>

#include "CommandLine.h"
#include "Configuration.h"
#include "Contexts.h"
#include "Hooks.h"
#include "KeyValues.h"
#include "Log.h"
#include "ManagerImpl.h"
#include "Text.h"

namespace RTC {
namespace {

// The manager's settings every component's properties start from, as its
// profile shows them to tools.
// clang-format off
constexpr const char* kInheritedSettings[] = {
    "config.version",         "openrtm.name",           "openrtm.version",
    "os.name",                "os.release",             "os.version",
    "os.arch",                "os.hostname",            "corba.endpoint",
    "corba.id",               "exec_cxt.periodic.type", "exec_cxt.periodic.rate",
    "exec_cxt.evdriven.type", "logger.enable",          "logger.log_level",
    "naming.enable",          "naming.type",            "naming.formats",
};
// clang-format on
static_assert(sizeof(kInheritedSettings) / sizeof(kInheritedSettings[0]) == 18,
              "the settings a 1.1 manager copies into each component");

// The rate of a context whose exec_cxt.periodic.rate is unusable.
constexpr double kFallbackRate = 1000.0;

// Reads "implementation_id" or "implementation_id?key=value&..." into id and
// args; false, with a line, for an item that is not key=value.
bool parseCreationArgs(const char* comp_args, std::string& id, coil::Properties& args) {
  // A null comp_args counts as empty text. It gives an empty id, which matches no factory because
  // registerFactory refuses one.
  std::string text = comp_args == nullptr ? "" : detail::trim(comp_args);
  std::size_t query = text.find('?');
  // Without a '?', query is npos and the whole text is the id. "Foo?a=1&b=2" gives the id "Foo"
  // and the items "a=1" and "b=2".
  id = detail::trim(text.substr(0, query));
  if (query == std::string::npos) {
    return true;
  }
  std::string bad;
  if (!detail::setKeyValues(detail::split(text.substr(query + 1), "&"), args, bad)) {
    std::cerr << "createComponent: '" << bad << "' in '" << text << "' is not key=value"
              << std::endl;
    return false;
  }
  return true;
}

// The keys of OpenRTM-aist 2.0 that set how a context's requests wait for
// their transitions (ExecutionContextBase::setTransitionWaits), copied into
// a component's properties when the configuration has them.
// clang-format off
constexpr const char* kTransitionSettings[] = {
    "exec_cxt.sync_transition",   "exec_cxt.transition_timeout",
    "exec_cxt.sync_activation",   "exec_cxt.activation_timeout",
    "exec_cxt.sync_deactivation", "exec_cxt.deactivation_timeout",
    "exec_cxt.sync_reset",        "exec_cxt.reset_timeout",
};
// clang-format on
static_assert(sizeof(kTransitionSettings) / sizeof(kTransitionSettings[0]) == 8,
              "a mode and a time-out for all three, and for each");

void copyTransitionSettings(const coil::Properties& config, coil::Properties& props) {
  for (const char* key : kTransitionSettings) {
    const std::string value = config.getProperty(key);
    if (!value.empty()) {
      props.setProperty(key, value);
    }
  }
}

// The context the exec_cxt.periodic.type and .rate of props name, waiting
// for transitions as its other exec_cxt keys say; null, with a line, for an
// unknown type.
std::unique_ptr<ExecutionContextBase> makeContext(const coil::Properties& props) {
  std::string ec_type = props.getProperty("exec_cxt.periodic.type");
  std::string rate_text = props.getProperty("exec_cxt.periodic.rate");
  char* end = nullptr;
  double rate = std::strtod(rate_text.c_str(), &end);
  if (end == rate_text.c_str() || *end != '\0' || !detail::validRate(rate)) {
    std::cerr << "exec_cxt.periodic.rate: '" << rate_text << "' is no rate " << detail::kRateRange
              << "; using 1000" << std::endl;
    rate = kFallbackRate;
  }
  std::unique_ptr<ExecutionContextBase> ec = detail::createExecutionContext(ec_type, rate);
  if (!ec) {
    std::cerr << "createComponent: unknown execution context type '" << ec_type << "' ("
              << detail::contextKindNames() << ")" << std::endl;
    return ec;
  }
  if (const coil::Properties* exec_cxt = props.findNode("exec_cxt")) {
    ec->setTransitionWaits(*exec_cxt);
  }
  return ec;
}

// Makes the component and calls its onInitialize; null, with a line, when
// the factory makes none or onInitialize fails (then the factory deletes it).
RTObject_impl* initialise(Manager* mgr, const std::string& id, RtcNewFunc create,
                          RtcDeleteFunc destroy, const coil::Properties& props,
                          std::unique_ptr<ExecutionContextBase> ec) {
  std::string name = props.getProperty("instance_name");
  RTObject_impl* comp = create(mgr);
  if (comp == nullptr) {
    std::cerr << "createComponent: the factory of '" << id << "' made no component" << std::endl;
    return nullptr;
  }
  comp->getProperties() = props;
  comp->setInstanceName(name.c_str());
  comp->setOwnedExecutionContext(std::move(ec));
  if (std::shared_ptr<detail::Hooks> network = detail::liveNetwork()) {
    network->componentCreated(comp);
  }
  ReturnCode_t rc = RTC_ERROR;
  try {
    rc = comp->onInitialize();
  } catch (const std::exception& e) {
    detail::log(detail::LogLevel::Error, name + ": onInitialize threw: " + e.what());
  } catch (...) {
    detail::log(detail::LogLevel::Error, name + ": onInitialize threw");
  }
  if (rc != RTC_OK) {
    std::cerr << "createComponent: onInitialize of '" << name << "' failed" << std::endl;
    if (std::shared_ptr<detail::Hooks> network = detail::liveNetwork()) {
      network->componentRetiring(comp);
    }
    destroy(comp);
    return nullptr;
  }
  detail::applyStartupConfiguration(comp);
  return comp;
}

}  // namespace

// A missing or non-numeric max_instance reads as 0, and zero or less means no limit. With
// max_instance 2, one live instance passes and two refuse.
bool Manager::Impl::belowInstanceLimit(const Factory& factory, const coil::Properties& props,
                                       const std::string& id) const {
  long max_instance = std::atol(props.getProperty("max_instance", "0").c_str());
  long live = 0;
  for (const Instance& i : instances) {
    // Instances are matched by the factory's address, which stays fixed because each Factory is
    // held through its own unique_ptr.
    live += i.factory == &factory ? 1 : 0;
  }
  if (max_instance > 0 && live >= max_instance) {
    std::cerr << "createComponent: '" << id << "' allows at most " << max_instance << " instance(s)"
              << std::endl;
    return false;
  }
  return true;
}

// Returns an empty string to refuse. Only a name given in args is taken as it stands; otherwise
// the lowest free number is appended to the type name, so with "Foo0" and "Foo2" in use the result
// is "Foo1". Numbers of deleted components are thus used again.
std::string Manager::Impl::instanceName(const coil::Properties& props, const coil::Properties& args,
                                        const std::string& id) const {
  std::string name = args.getProperty("instance_name");
  if (!name.empty()) {
    if (nameInUse(name)) {
      std::cerr << "createComponent: a component named '" << name << "' exists already"
                << std::endl;
      return "";
    }
    return name;
  }
  std::string type_name = props.getProperty("type_name", id);
  for (int index = 0;; ++index) {
    std::string candidate = type_name + std::to_string(index);
    if (!nameInUse(candidate)) {
      return candidate;
    }
  }
}

// Per type, then per instance: "<category>.<type_name>.*" and
// "<category>.<instance_name>.*", each over its own config_file; the
// property config_file lists the files read.
void Manager::Impl::addConfiguredProperties(coil::Properties& props,
                                            const std::string& name) const {
  std::string category = props.getProperty("category");
  if (category.empty()) {
    return;
  }
  std::string type_name = props.getProperty("type_name", props.getProperty("implementation_id"));
  std::string files_read;
  for (const std::string& node_name : {category + "." + type_name, category + "." + name}) {
    coil::Properties* node = config.findNode(node_name);
    if (node == nullptr) {
      continue;
    }
    // The file first, then the keys beside it, which win.
    coil::Properties merged;
    std::string file = node->getProperty("config_file");
    if (!file.empty() && detail::readConfigFile(file, merged)) {
      files_read += (files_read.empty() ? "" : ",") + file;
    } else if (!file.empty()) {
      std::cerr << node_name << ".config_file: cannot read '" << file << "'" << std::endl;
    }
    merged << *node;
    props << merged;
  }
  if (!files_read.empty()) {
    props.setProperty("config_file", files_read);
  }
}

bool Manager::Impl::admit(const Instance& inst) {
  std::string name = inst.comp->getInstanceName();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!nameInUse(name)) {
      instances.push_back(inst);
      return true;
    }
  }
  std::cerr << "createComponent: a component named '" << name << "' exists already" << std::endl;
  if (std::shared_ptr<detail::Hooks> network = detail::liveNetwork()) {
    network->componentRetiring(inst.comp);
  }
  inst.factory->destroy(inst.comp);
  return false;
}

RTObject_impl* Manager::createComponent(const char* comp_args) {
  std::string id;
  coil::Properties args;
  if (!parseCreationArgs(comp_args, id, args)) {
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(m_impl->mutex);
  const Impl::Factory* factory = m_impl->findFactory(id);
  if (factory == nullptr) {
    std::cerr << "createComponent: no factory for '" << id << "'" << std::endl;
    return nullptr;
  }
  coil::Properties props;
  for (const char* key : kInheritedSettings) {
    props.setProperty(key, m_impl->config.getProperty(key));
  }
  copyTransitionSettings(m_impl->config, props);
  props << factory->profile;
  if (!m_impl->belowInstanceLimit(*factory, props, id)) {
    return nullptr;
  }
  std::string name = m_impl->instanceName(props, args, id);
  if (name.empty()) {
    return nullptr;
  }
  m_impl->addConfiguredProperties(props, name);
  props << args;
  props.setProperty("instance_name", name);
  std::unique_ptr<ExecutionContextBase> ec = makeContext(props);
  if (!ec) {
    return nullptr;
  }
  lock.unlock();

  RTObject_impl* comp =
      initialise(this, id, factory->create, factory->destroy, props, std::move(ec));
  if (comp == nullptr || !m_impl->admit(Impl::Instance{comp, factory})) {
    return nullptr;
  }
  comp->getExecutionContextBase(0)->start();
  if (std::shared_ptr<detail::Hooks> network = detail::liveNetwork()) {
    network->componentInitialized(comp);
  }
  detail::log(detail::LogLevel::Info,
              "created " + name + " with " + props.getProperty("exec_cxt.periodic.type"));
  return comp;
}

}  // namespace RTC
