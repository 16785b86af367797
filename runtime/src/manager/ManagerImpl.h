// The manager's state, shared by the files of runtime/src/manager/, one per
// job of the manager:
//   Manager.cpp      the process's managers (init, instance, retired ones,
//                    the exit), activation, load
//   CommandLine.cpp  the command line, the configuration file and defaults
//   Orb.cpp          the ORB's arguments, start and end
//   Modules.cpp      loading modules (load and preload)
//   Factories.cpp    factories, the instance list, lookup and deletion
//   Creation.cpp     creating a component, step by step
//   RunLoop.cpp      the run loop, terminate and shutdown
//   Signals.cpp      SIGINT and SIGTERM
//   Retirement.cpp   taking a component down with its servants
//   SystemConfig.cpp assembling a system from the configuration
// The manager reaches the network only through the seam (../Hooks.h): it
// starts it in init, hands it each component's life and stops it in
// shutdown.
#ifndef RTM_BUNDLED_MANAGER_IMPL_H
#define RTM_BUNDLED_MANAGER_IMPL_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <coil/Properties.h>
#include <rtm/Manager.h>

#include "Orb.h"

namespace RTC {

class ExecutionContextBase;

struct Manager::Impl {
  struct Factory {
    coil::Properties profile;
    RtcNewFunc create;
    RtcDeleteFunc destroy;
  };
  struct Instance {
    RTObject_impl* comp;
    const Factory* factory;
  };
  enum class Phase { Running, ShuttingDown, Done };

  coil::Properties config;
  detail::OrbHandles orb;
  ModuleInitProc initProc = nullptr;
  bool activated = false;

  mutable std::mutex mutex;  // guards factories and instances
  std::vector<std::unique_ptr<Factory> > factories;
  std::vector<Instance> instances;

  std::mutex phaseMutex;  // guards phase and shutdownThread
  std::condition_variable phaseChanged;
  Phase phase = Phase::Running;
  std::thread::id shutdownThread;
  // The run loop reads the wake pipe; signals, terminate and shutdown write
  // to it.
  int wake[2] = {-1, -1};
  std::thread watcher;

  // Factories.cpp; the callers hold mutex.
  const Factory* findFactory(const std::string& id) const;
  bool nameInUse(const std::string& name) const;
  // Removes the instance with that name from the list; its comp is null
  // when there is none.
  Instance takeInstance(const char* instance_name);

  // Creation.cpp; the callers hold mutex.
  bool belowInstanceLimit(const Factory& factory, const coil::Properties& props,
                          const std::string& id) const;
  std::string instanceName(const coil::Properties& props, const coil::Properties& args,
                           const std::string& id) const;
  void addConfiguredProperties(coil::Properties& props, const std::string& name) const;
  // Adds comp to the instances unless its name was taken meanwhile; takes
  // mutex itself.
  bool admit(const Instance& inst);

  // RunLoop.cpp
  void runLoop(Manager& self);
  void wakeLoop(char c);
  bool beginShutdown();
  void endRunLoop();
  void finishShutdown();
  // Returns once no shutdown runs (at once when none has begun).
  void awaitShutdownEnd();

  // Retirement.cpp
  // Deactivates, stops, finalises and deletes one component whose contexts
  // no longer tick.
  void destroy(const Instance& inst);
  // Stops the ticking of every component, then destroys each in creation
  // order.
  void destroyAll();
};

namespace detail {
// Makes mgr no longer the process's manager (shutdown's last step): the next
// Manager::init makes a new one. Also puts the signal handlers back.
void retireManager(Manager& mgr);
}  // namespace detail

}  // namespace RTC

#endif
