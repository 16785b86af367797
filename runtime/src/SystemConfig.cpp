/*
 * Defines four configuration steps as empty functions, so calling them changes nothing.
 */
#include "SystemConfig.h"

namespace RTC {
namespace detail {

void loadPreloadModules(Manager&) {}
void precreateComponents(Manager&) {}
void preconnectPorts(Manager&) {}
void preactivateComponents(Manager&) {}

}  // namespace detail
}  // namespace RTC
