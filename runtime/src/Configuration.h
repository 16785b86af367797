// The points at which a component's configuration reaches its variables:
// after onInitialize (the start-up set), before onActivated and after
// onStateUpdate and onError (the active set, when it changed).
#ifndef RTM_BUNDLED_CONFIGURATION_H
#define RTM_BUNDLED_CONFIGURATION_H

namespace RTC {

class RTObject_impl;

namespace detail {

// Writes the set named by the component property configuration.active_config
// into the bound variables, or the "default" set when that one does not
// exist. The active id stays "default".
void applyStartupConfiguration(RTObject_impl* comp);

// Writes the active set into the bound variables when it was changed or
// activated since the last time (ConfigAdmin::update), under the
// component's callback lock, which also serialises the changes made
// through its SDO configuration object.
void updateConfiguration(RTObject_impl* comp);

}  // namespace detail
}  // namespace RTC

#endif
