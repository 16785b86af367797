// The process-wide manager: configuration, the ORB, component factories and
// instances, and the run loop.
//
// Configuration, later sources overriding earlier ones: built-in defaults,
// the configuration file (-f FILE, else the first readable of
// $RTC_MANAGER_CONFIG, ./rtc.conf, /etc/rtc.conf, /etc/rtc/rtc.conf,
// /usr/local/etc/rtc.conf, /usr/local/etc/rtc/rtc.conf), then the command
// line (-o key:value, -p PORT).
//
// Lifecycle: init (ORB and POA) -> activateManager (POA manager active,
// preload modules, module init procedure, precreate, preconnect,
// preactivation) -> runManager -> shutdown. SIGINT and SIGTERM ask the run
// loop for the same shutdown; a second one during shutdown ends the process
// at once.
#ifndef RTM_MANAGER_H
#define RTM_MANAGER_H

#include <memory>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

#include <coil/Properties.h>
#include <coil/Time.h>
#include <rtm/Factory.h>
#include <rtm/RTC.h>

namespace RTC {

class Manager;
class RTObject_impl;

// OpenRTM-aist's older name of the component base.
typedef RTObject_impl RtcBase;

class Manager {
 public:
  typedef void (*ModuleInitProc)(Manager* manager);

  // Returns the process's manager, creating it from the command line on the
  // first call (and on the first call after a shutdown, which deletes the
  // manager that shut down); later calls return it unchanged and ignore
  // their arguments. A manager still running at the process's exit is shut
  // down then.
  static Manager* init(int argc, char** argv);
  // Returns the manager, creating one without arguments when there is none.
  static Manager& instance();

  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  void setModuleInitProc(ModuleInitProc proc);
  // Activates the POA manager, then runs the preload, the module init
  // procedure (once) and the precreate, preconnect and preactivation steps.
  // Returns false when the POA manager cannot be activated.
  bool activateManager();
  // Blocks until the manager has shut down (by shutdown, terminate or a
  // signal), unless no_block: then a thread of the manager waits for
  // terminate or a signal and shuts down, and this returns at once.
  void runManager(bool no_block = false);

  // Registers a factory under profile["implementation_id"]. Refuses when
  // that id is empty or registered already.
  bool registerFactory(coil::Properties& profile, RtcNewFunc new_func,
                       RtcDeleteFunc delete_func);
  // Returns the profiles of the registered factories, as registered.
  std::vector<coil::Properties> getFactoryProfiles() const;

  // Creates, names (<type_name><lowest free index>), initialises and starts
  // a component: comp_args is "implementation_id" or
  // "implementation_id?key=value&...". Returns null when no factory has that
  // id, when max_instance would be exceeded, when the execution context type
  // is unknown or when onInitialize fails.
  // The instance's properties, later ones winning: the factory profile; the
  // configuration's exec_cxt.periodic.type and .rate; the configuration's
  // "<category>.<type_name>." keys, then its "<category>.<instance_name>."
  // keys, each with the file its config_file names; the arguments. The
  // resulting exec_cxt.periodic.type and .rate make the instance's context.
  RTObject_impl* createComponent(const char* comp_args);
  // Returns the component with that instance name, or null.
  RTObject_impl* getComponent(const char* instance_name);
  // Returns every component, in creation order.
  std::vector<RTObject_impl*> getComponents();
  // Deactivates, stops, finalises and deletes the component; false when
  // there is none with that name.
  bool deleteComponent(const char* instance_name);

  // dlopens the module at path and calls its initfunc(Manager*); false, with
  // a line on standard error, when either cannot be found.
  bool load(const char* path, const char* initfunc);

  // Shuts down now, on the caller's thread: stops every context's ticking,
  // then for each component in creation order deactivates it, stops its
  // context (onShutdown), finalises it (onFinalize) and deletes it through
  // its factory; then destroys the ORB. Later calls do nothing. Called on a
  // context's own thread, it acts as terminate().
  void shutdown();
  // Has the manager shut down on a thread of its own, as OpenRTM-aist 1.1
  // does: the run loop's (runManager(true) starts it when no run loop runs).
  // From any thread (also a context's own); returns at once.
  void terminate();
  // Blocks until the manager has shut down (by terminate, shutdown or a
  // signal); at once on the thread running the shutdown. The manager stays
  // readable until the next init; OpenRTM-aist 2.0's join deletes it.
  void join();

  // The ORB, the root POA and its manager, owned by the manager.
  CORBA::ORB_ptr getORB();
  PortableServer::POA_ptr getPOA();
  PortableServer::POAManager_ptr getPOAManager();
  coil::Properties& getConfig();

 private:
  Manager();

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace RTC

#endif
