// Assembly of a system from the manager's configuration: the steps that
// Manager::activateManager runs after the module init procedure (the preload
// before it is in Modules.h). Names and references go through the seam
// (../Hooks.h)..
#ifndef RTM_BUNDLED_SYSTEMCONFIG_H
#define RTM_BUNDLED_SYSTEMCONFIG_H

namespace RTC {
class Manager;
namespace detail {

// manager.components.precreate
void precreateComponents(Manager& mgr);
// manager.components.preconnect, then the consumer bindings to object
// reference strings (port.<instance>.<port>.<consumer instance> keys).
void preconnectPorts(Manager& mgr);
// manager.components.preactivation (and the misspelt preactivate)
void preactivateComponents(Manager& mgr);

}  // namespace detail
}  // namespace RTC

#endif
