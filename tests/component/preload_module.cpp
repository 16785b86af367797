// A module for the manager's preload list. Its init function registers the
// component's factory through the executable's exported registration and
// creates the one instance the profile allows, so the executable's own
// creation that follows is refused.
#include "rtc_3DQuorvexControl.h"

extern "C" __attribute__((visibility("default"))) void quorvex_preloadInit(
    RTC::Manager* manager) {
  rtc_3DQuorvexControlInit(manager);
  manager->createComponent("rtc_3DQuorvexControl");
}
