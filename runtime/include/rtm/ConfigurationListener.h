// Listeners a component registers to hear about its configuration: a
// parameter updated, a set changed or added, a set written to the variables,
// removed or activated. Each kind has its own enum of listener types; the
// value past the last type counts them.
#ifndef RTM_CONFIGURATIONLISTENER_H
#define RTM_CONFIGURATIONLISTENER_H

#include <mutex>
#include <utility>
#include <vector>

#include <coil/Properties.h>

namespace RTC {

enum ConfigurationParamListenerType {
  ON_UPDATE_CONFIG_PARAM,
  CONFIG_PARAM_LISTENER_NUM
};

enum ConfigurationSetListenerType {
  ON_SET_CONFIG_SET,
  ON_ADD_CONFIG_SET,
  CONFIG_SET_LISTENER_NUM
};

enum ConfigurationSetNameListenerType {
  ON_UPDATE_CONFIG_SET,
  ON_REMOVE_CONFIG_SET,
  ON_ACTIVATE_CONFIG_SET,
  CONFIG_SET_NAME_LISTENER_NUM
};

class ConfigurationParamListener {
 public:
  virtual ~ConfigurationParamListener() {}
  virtual void operator()(const char* config_set_name, const char* config_param_name) = 0;
  static const char* toString(ConfigurationParamListenerType type);
};

class ConfigurationSetListener {
 public:
  virtual ~ConfigurationSetListener() {}
  virtual void operator()(const coil::Properties& config_set) = 0;
  static const char* toString(ConfigurationSetListenerType type);
};

class ConfigurationSetNameListener {
 public:
  virtual ~ConfigurationSetNameListener() {}
  virtual void operator()(const char* config_set_name) = 0;
  static const char* toString(ConfigurationSetNameListenerType type);
};

namespace detail {

// The listeners of one type, called in the order they were added. An entry
// added with autoclean is owned here: deleted when removed or when the
// holder is destroyed. The same listener may be added twice and is then
// called twice.
template <class Listener>
class ListenerList {
 public:
  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;
  ~ListenerList() {
    for (auto& entry : m_entries) {
      if (entry.second) {
        delete entry.first;
      }
    }
  }

  void add(Listener* listener, bool autoclean) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.emplace_back(listener, autoclean);
  }

  // Removes the first entry holding listener, deleting it when it was added
  // with autoclean; false when there is none.
  bool remove(Listener* listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (it->first == listener) {
        bool owned = it->second;
        m_entries.erase(it);
        if (owned) {
          delete listener;
        }
        return true;
      }
    }
    return false;
  }

  template <class... Args>
  void notify(Args&&... args) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_entries) {
      (*entry.first)(args...);
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<Listener*, bool> > m_entries;
};

}  // namespace detail

// The three kinds of configuration listener of one component, one list per
// type.
class ConfigurationListeners {
 public:
  detail::ListenerList<ConfigurationParamListener> configparam_[CONFIG_PARAM_LISTENER_NUM];
  detail::ListenerList<ConfigurationSetListener> configset_[CONFIG_SET_LISTENER_NUM];
  detail::ListenerList<ConfigurationSetNameListener> configsetname_[CONFIG_SET_NAME_LISTENER_NUM];
};

}  // namespace RTC

#endif
