/*
 * Keeps a component's configuration sets as property nodes under "conf" and copies their values
 * into the bound variables. Setting, adding or removing a set marks m_changed and clears m_active;
 * activating one sets both flags. Only then does update() without arguments write the active set,
 * so changed values wait for an activation. The update() overloads that name a set write at once
 * and ignore the flags. Listeners are told after the change they report, and no lock is taken
 * here, so callers must serialise access.
 */
#include <rtm/ConfigAdmin.h>

#include <algorithm>
#include <cstring>

namespace RTC {
namespace {

// clang-format off
constexpr const char* kParamListenerNames[] = {"ON_UPDATE_CONFIG_PARAM"};
// Indexed by listener type, so the order must follow the enumerators; the assertions below check
// only the number of names.
constexpr const char* kSetListenerNames[] = {"ON_SET_CONFIG_SET", "ON_ADD_CONFIG_SET"};
constexpr const char* kSetNameListenerNames[] = {
    "ON_UPDATE_CONFIG_SET", "ON_REMOVE_CONFIG_SET", "ON_ACTIVATE_CONFIG_SET"};
// clang-format on
static_assert(sizeof(kParamListenerNames) / sizeof(kParamListenerNames[0]) ==
                  CONFIG_PARAM_LISTENER_NUM,
              "one name per parameter listener type");
static_assert(sizeof(kSetListenerNames) / sizeof(kSetListenerNames[0]) == CONFIG_SET_LISTENER_NUM,
              "one name per set listener type");
static_assert(sizeof(kSetNameListenerNames) / sizeof(kSetNameListenerNames[0]) ==
                  CONFIG_SET_NAME_LISTENER_NUM,
              "one name per set-name listener type");

// N is deduced from the array, so the range check follows each table's size. The sign is tested
// before the cast, which would turn -1 into a huge index.
template <std::size_t N>
const char* nameOf(const char* const (&names)[N], int type) {
  return type >= 0 && static_cast<std::size_t>(type) < N ? names[type] : "UNKNOWN";
}

bool empty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

const char* ConfigurationParamListener::toString(ConfigurationParamListenerType type) {
  return nameOf(kParamListenerNames, type);
}
const char* ConfigurationSetListener::toString(ConfigurationSetListenerType type) {
  return nameOf(kSetListenerNames, type);
}
const char* ConfigurationSetNameListener::toString(ConfigurationSetNameListenerType type) {
  return nameOf(kSetNameListenerNames, type);
}

// With m_changed false, update() does nothing until a set has been activated.
ConfigAdmin::ConfigAdmin(coil::Properties& props)
    : m_props(props), m_activeId("default"), m_active(true), m_changed(false) {}

ConfigAdmin::~ConfigAdmin() = default;

// Looks without creating the set, unlike getNode() in the methods that store one. The pointer
// leads into the property tree and dies with the node when the set is removed.
coil::Properties* ConfigAdmin::findSet(const char* config_id) const {
  coil::Properties* conf = m_props.findNode("conf");
  return conf == nullptr || empty(config_id) ? nullptr : conf->hasKey(config_id);
}

ConfigBase* ConfigAdmin::findParam(const char* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  for (const std::unique_ptr<ConfigBase>& param : m_params) {
    if (std::strcmp(param->name, name) == 0) {
      return param.get();
    }
  }
  return nullptr;
}

// After an activation the first call writes the values and clears m_changed; later calls return at
// once until the next activation.
void ConfigAdmin::update() {
  if (m_changed && m_active) {
    update(m_activeId.c_str());
    m_changed = false;
  }
}

void ConfigAdmin::update(const char* config_set) {
  coil::Properties* set = findSet(config_set);
  if (set == nullptr) {
    return;
  }
  // The set's id is copied: a listener may change the sets.
  std::string id = config_set;
  for (const std::unique_ptr<ConfigBase>& param : m_params) {
    // A variable the set does not mention keeps its present value. The listeners are called once
    // per parameter written, not once per set: a set naming 3 of 5 bound parameters gives 3 calls.
    if (set->findNode(param->name) != nullptr) {
      param->update(set->getProperty(param->name).c_str());
      m_listeners.configsetname_[ON_UPDATE_CONFIG_SET].notify(id.c_str());
    }
  }
}

void ConfigAdmin::update(const char* config_set, const char* config_param) {
  coil::Properties* set = findSet(config_set);
  ConfigBase* param = findParam(config_param);
  // The null tests come first, so a null config_param, for which findParam() finds nothing, never
  // reaches findNode().
  if (set == nullptr || param == nullptr || set->findNode(config_param) == nullptr) {
    return;
  }
  param->update(set->getProperty(config_param).c_str());
  m_listeners.configparam_[ON_UPDATE_CONFIG_PARAM].notify(config_set, config_param);
}

bool ConfigAdmin::isExist(const char* name) const { return findParam(name) != nullptr; }

bool ConfigAdmin::haveConfig(const char* config_id) const { return findSet(config_id) != nullptr; }

const std::vector<coil::Properties*>& ConfigAdmin::getConfigurationSets() {
  return sets().getLeaf();
}

const coil::Properties& ConfigAdmin::getConfigurationSet(const char* config_id) {
  coil::Properties* set = findSet(config_id);
  // An unknown id gives m_emptyconf instead of an error; haveConfig() tells whether the set
  // exists.
  return set == nullptr ? m_emptyconf : *set;
}

bool ConfigAdmin::setConfigurationSetValues(const coil::Properties& config_set) {
  // The name of the root node is the set's id, so a nameless one has no place to go.
  if (config_set.getName().empty()) {
    return false;
  }
  // The id is not entered in m_newConfig, so storing values this way does not make a set
  // removable.
  sets().getNode(config_set.getName()) << config_set;
  m_changed = true;
  // Holds update() back even when the values belong to the active set; it must be activated again
  // to reach the variables.
  m_active = false;
  m_listeners.configset_[ON_SET_CONFIG_SET].notify(config_set);
  return true;
}

const coil::Properties& ConfigAdmin::getActiveConfigurationSet() {
  return getConfigurationSet(m_activeId.c_str());
}

bool ConfigAdmin::addConfigurationSet(const coil::Properties& config_set) {
  const std::string& id = config_set.getName();
  // An existing set is refused, not overwritten; setConfigurationSetValues() is the way to change
  // one.
  if (id.empty() || haveConfig(id.c_str())) {
    return false;
  }
  sets().getNode(id) << config_set;
  // Remembered because removeConfigurationSet() accepts only ids on this list.
  m_newConfig.push_back(id);
  m_changed = true;
  m_active = false;
  m_listeners.configset_[ON_ADD_CONFIG_SET].notify(config_set);
  return true;
}

bool ConfigAdmin::removeConfigurationSet(const char* config_id) {
  // The default set and the active one must stay, as the start-up fallback and the source of the
  // next update(). The test for null comes first because the comparisons need a real string.
  if (empty(config_id) || std::strcmp(config_id, "default") == 0 || m_activeId == config_id) {
    return false;
  }
  auto added = std::find(m_newConfig.begin(), m_newConfig.end(), config_id);
  if (added == m_newConfig.end()) {
    return false;
  }
  // Copied because config_id may point into the node deleted next, and the listeners still need
  // it.
  std::string id = config_id;
  // removeNode() only detaches the node; freeing it is left to this method.
  delete sets().removeNode(id.c_str());
  m_newConfig.erase(added);
  m_changed = true;
  m_active = false;
  m_listeners.configsetname_[ON_REMOVE_CONFIG_SET].notify(id.c_str());
  return true;
}

bool ConfigAdmin::activateConfigurationSet(const char* config_id) {
  // An id starting with an underscore cannot be activated even if such a set exists. Testing for
  // empty first makes reading config_id[0] valid.
  if (empty(config_id) || config_id[0] == '_' || !haveConfig(config_id)) {
    return false;
  }
  m_activeId = config_id;
  m_active = true;
  // Set even if this set was already active, so activating it again rewrites the variables at the
  // next update().
  m_changed = true;
  m_listeners.configsetname_[ON_ACTIVATE_CONFIG_SET].notify(config_id);
  return true;
}

// A type past the last one is ignored: the listener is neither kept nor
// deleted.
void ConfigAdmin::addConfigurationParamListener(ConfigurationParamListenerType type,
                                                ConfigurationParamListener* listener,
                                                bool autoclean) {
  if (type >= 0 && type < CONFIG_PARAM_LISTENER_NUM) {
    m_listeners.configparam_[type].add(listener, autoclean);
  }
}

void ConfigAdmin::removeConfigurationParamListener(ConfigurationParamListenerType type,
                                                   ConfigurationParamListener* listener) {
  // The type indexes the listener array directly, so a value outside the enumeration must be
  // stopped here, as when adding.
  if (type >= 0 && type < CONFIG_PARAM_LISTENER_NUM) {
    m_listeners.configparam_[type].remove(listener);
  }
}

void ConfigAdmin::addConfigurationSetListener(ConfigurationSetListenerType type,
                                              ConfigurationSetListener* listener, bool autoclean) {
  if (type >= 0 && type < CONFIG_SET_LISTENER_NUM) {
    m_listeners.configset_[type].add(listener, autoclean);
  }
}

void ConfigAdmin::removeConfigurationSetListener(ConfigurationSetListenerType type,
                                                 ConfigurationSetListener* listener) {
  if (type >= 0 && type < CONFIG_SET_LISTENER_NUM) {
    m_listeners.configset_[type].remove(listener);
  }
}

void ConfigAdmin::addConfigurationSetNameListener(ConfigurationSetNameListenerType type,
                                                  ConfigurationSetNameListener* listener,
                                                  bool autoclean) {
  if (type >= 0 && type < CONFIG_SET_NAME_LISTENER_NUM) {
    m_listeners.configsetname_[type].add(listener, autoclean);
  }
}

void ConfigAdmin::removeConfigurationSetNameListener(ConfigurationSetNameListenerType type,
                                                     ConfigurationSetNameListener* listener) {
  if (type >= 0 && type < CONFIG_SET_NAME_LISTENER_NUM) {
    m_listeners.configsetname_[type].remove(listener);
  }
}

}  // namespace RTC
