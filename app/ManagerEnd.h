// Ends the process's manager through calls that OpenRTM-aist 1.1 and 2.0
// both have, for the process entry and the rig. Both need the manager's run
// loop on a thread of its own first, runManager(true) after activateManager:
// 1.1's shutdown waits for it, and 2.0's join throws without it.
//   1.1 (and the bundled runtime): shutdown() takes every component down on
//       the caller's thread and returns when the manager has ended;
//   2.0: shutdown() is protected; the static terminate() has the manager's
//       thread shut down, and join() waits for that and deletes the manager.
// The manager must not be used afterwards.
#ifndef APP_MANAGEREND_H
#define APP_MANAGEREND_H

#include <rtm/Manager.h>
#include <rtm/config_rtc.h>

inline void endManager(RTC::Manager& manager) {
#if RTM_MAJOR_VERSION >= 2
  manager.terminate();
  manager.join();
#else
  manager.shutdown();
#endif
}

#endif
