// A component's configuration: the sets under its "conf" properties
// ("conf.<set>.<param>"), the variables bound to parameter names, and which
// set is active.
//
// The administrator keeps two flags, changed and active (at first not
// changed, active, with "default" the active id). Changing, adding or
// removing a set marks it changed and not active; activating a set marks it
// changed and active. update() writes the active set into the variables
// only while it is changed and active, and then clears changed; the
// component calls it before onActivated, after onStateUpdate and after
// onError. update(set) writes a set at once, whatever the flags.
//
// Writing a set touches only the bound parameters that have an entry in it;
// a value whose conversion fails is replaced by the binding's default text.
#ifndef RTM_CONFIGADMIN_H
#define RTM_CONFIGADMIN_H

#include <memory>
#include <string>
#include <vector>

#include <coil/Properties.h>
#include <coil/stringutil.h>
#include <rtm/ConfigurationListener.h>

namespace RTC {

// One bound parameter: its name and default text (kept as the pointers
// given, which must outlive the component) and the way to write a text into
// its variable.
class ConfigBase {
 public:
  ConfigBase(const char* name_, const char* def_val) : name(name_), default_value(def_val) {}
  virtual ~ConfigBase() {}
  // Writes val into the variable; false when it does not convert.
  virtual bool update(const char* val) = 0;

  const char* name;
  const char* default_value;
};

template <typename VarType, typename TransFunc = bool (*)(VarType&, const char*)>
class Config : public ConfigBase {
 public:
  Config(const char* name_, VarType& var, const char* def_val,
         TransFunc trans = coil::stringTo)
      : ConfigBase(name_, def_val), m_var(var), m_trans(trans) {}

  // Writes val into the variable; when it does not convert, writes the
  // default text instead and returns false.
  bool update(const char* val) override {
    if (m_trans(m_var, val)) {
      return true;
    }
    m_trans(m_var, default_value);
    return false;
  }

 private:
  VarType& m_var;
  TransFunc m_trans;
};

class ConfigAdmin {
 public:
  // The sets are the children of the "conf" node of props (a component's
  // properties), looked up at every use: props may be assigned anew.
  explicit ConfigAdmin(coil::Properties& props);
  ~ConfigAdmin();
  ConfigAdmin(const ConfigAdmin&) = delete;
  ConfigAdmin& operator=(const ConfigAdmin&) = delete;

  // Binds var to param_name: converts def_val into var at once and keeps the
  // binding. Not bound (false) for a null name or default, a name bound
  // already, or a default that does not convert (var keeps what the failed
  // conversion left).
  template <typename VarType>
  bool bindParameter(const char* param_name, VarType& var, const char* def_val,
                     bool (*trans)(VarType&, const char*) = coil::stringTo) {
    if (param_name == nullptr || def_val == nullptr || isExist(param_name) ||
        !trans(var, def_val)) {
      return false;
    }
    m_params.emplace_back(new Config<VarType>(param_name, var, def_val, trans));
    return true;
  }

  // Writes the active set into the variables if changed and active, then
  // clears changed.
  void update();
  // Writes config_set into the variables, whatever the flags; nothing for
  // an unknown set.
  void update(const char* config_set);
  // Writes the one parameter config_param of config_set, if both exist and
  // the parameter is bound.
  void update(const char* config_set, const char* config_param);

  // Whether a parameter of that name is bound.
  bool isExist(const char* name) const;
  bool isChanged() const { return m_changed; }
  const char* getActiveId() const { return m_activeId.c_str(); }
  // Whether a set of that id exists.
  bool haveConfig(const char* config_id) const;
  bool isActive() const { return m_active; }

  // Every set, in the order they were made.
  const std::vector<coil::Properties*>& getConfigurationSets();
  // The set of that id; an empty set for an unknown id.
  const coil::Properties& getConfigurationSet(const char* config_id);
  // Merges the entries of config_set into the set named by its name,
  // making the set when it does not exist; marks changed, not active.
  // False for an empty name.
  bool setConfigurationSetValues(const coil::Properties& config_set);
  // The active set (an empty set while its id names none).
  const coil::Properties& getActiveConfigurationSet();
  // Adds a set of that name with those entries; marks changed, not active.
  // False for an empty name or one that exists.
  bool addConfigurationSet(const coil::Properties& config_set);
  // Removes a set added with addConfigurationSet that is not the active
  // one; marks changed, not active. False for any other set.
  bool removeConfigurationSet(const char* config_id);
  // Makes that set the active one; marks changed and active. False for an
  // empty or unknown id, or one that starts with '_'.
  bool activateConfigurationSet(const char* config_id);

  void addConfigurationParamListener(ConfigurationParamListenerType type,
                                     ConfigurationParamListener* listener, bool autoclean = true);
  void removeConfigurationParamListener(ConfigurationParamListenerType type,
                                        ConfigurationParamListener* listener);
  void addConfigurationSetListener(ConfigurationSetListenerType type,
                                   ConfigurationSetListener* listener, bool autoclean = true);
  void removeConfigurationSetListener(ConfigurationSetListenerType type,
                                      ConfigurationSetListener* listener);
  void addConfigurationSetNameListener(ConfigurationSetNameListenerType type,
                                       ConfigurationSetNameListener* listener,
                                       bool autoclean = true);
  void removeConfigurationSetNameListener(ConfigurationSetNameListenerType type,
                                          ConfigurationSetNameListener* listener);

 private:
  coil::Properties& sets() { return m_props.getNode("conf"); }
  coil::Properties* findSet(const char* config_id) const;
  ConfigBase* findParam(const char* name) const;

  coil::Properties& m_props;
  std::vector<std::unique_ptr<ConfigBase> > m_params;
  std::string m_activeId;
  bool m_active;
  bool m_changed;
  // The ids of the sets addConfigurationSet made (the only removable ones).
  std::vector<std::string> m_newConfig;
  ConfigurationListeners m_listeners;
  const coil::Properties m_emptyconf;
};

}  // namespace RTC

#endif
