// Assembly of a system from the manager's configuration: the steps that
// Manager::activateManager runs after the module init procedure.
#ifndef RTM_BUNDLED_SYSTEMCONFIG_H
#define RTM_BUNDLED_SYSTEMCONFIG_H

namespace RTC {
class Manager;
namespace detail {

// manager.modules.load_path / manager.modules.preload: dlopen each module and
// call its <Name>Init(RTC::Manager*). Runs before the module init procedure.
void loadPreloadModules(Manager& mgr);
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
