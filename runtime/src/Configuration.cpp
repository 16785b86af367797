/*
 * Connects a component to its ConfigAdmin. The functions that write bound variables hold the
 * component's callback lock, so values do not change under a callback running with that lock; the
 * listener methods pass straight through without it. Start-up writes a set chosen by name, while
 * later updates depend on the change flags in ConfigAdmin.
 */
#include "Configuration.h"

#include <mutex>
#include <string>

#include <rtm/RTObject.h>

namespace RTC {

void RTObject_impl::updateParameters(const char* config_set) {
  // The mutex is recursive, so a callback whose thread already holds it can call this without
  // deadlock.
  std::lock_guard<std::recursive_mutex> lock(detail::callbackMutex(*this));
  m_configsets.update(config_set);
}

void RTObject_impl::addConfigurationParamListener(ConfigurationParamListenerType type,
                                                  ConfigurationParamListener* listener,
                                                  bool autoclean) {
  // No lock is taken here, so registering while another thread notifies listeners needs care by
  // the caller.
  m_configsets.addConfigurationParamListener(type, listener, autoclean);
}

void RTObject_impl::removeConfigurationParamListener(ConfigurationParamListenerType type,
                                                     ConfigurationParamListener* listener) {
  m_configsets.removeConfigurationParamListener(type, listener);
}

void RTObject_impl::addConfigurationSetListener(ConfigurationSetListenerType type,
                                                ConfigurationSetListener* listener,
                                                bool autoclean) {
  m_configsets.addConfigurationSetListener(type, listener, autoclean);
}

void RTObject_impl::removeConfigurationSetListener(ConfigurationSetListenerType type,
                                                   ConfigurationSetListener* listener) {
  m_configsets.removeConfigurationSetListener(type, listener);
}

void RTObject_impl::addConfigurationSetNameListener(ConfigurationSetNameListenerType type,
                                                    ConfigurationSetNameListener* listener,
                                                    bool autoclean) {
  m_configsets.addConfigurationSetNameListener(type, listener, autoclean);
}

void RTObject_impl::removeConfigurationSetNameListener(ConfigurationSetNameListenerType type,
                                                       ConfigurationSetNameListener* listener) {
  m_configsets.removeConfigurationSetNameListener(type, listener);
}

namespace detail {

void applyStartupConfiguration(RTObject_impl* comp) {
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*comp));
  ConfigAdmin& config = configuration(*comp);
  std::string wanted = comp->getProperties().getProperty("configuration.active_config");
  // A missing or empty property also ends at "default", since haveConfig() is false for an empty
  // id. Being named, the set is written without an activation and the change flags stay as they
  // are.
  config.update(config.haveConfig(wanted.c_str()) ? wanted.c_str() : "default");
}

void updateConfiguration(RTObject_impl* comp) {
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*comp));
  // Cheap enough to call at each update point: without a pending activation it only tests the
  // flags.
  configuration(*comp).update();
}

}  // namespace detail
}  // namespace RTC
