// The system commands: save the running system as a file, bring running
// components to what a file declares (once, or keeping them so), and start
// or stop them in the file's orders.
//
// What apply does, per component of the file, found at its path: its
// configuration sets get the file's values (a missing set is added) and the
// file's active set is activated. Rates are saved but not set: each
// process's own configuration decides them, as with rtresurrect. Then for
// every connector of the file whose two components were found, an
// equivalent connector between the two ports is kept (equivalentProperties)
// and a missing one made with the file's name, id and properties; a
// connector with the file's id that no longer joins the two ports (one end
// restarted or dropped it) is removed from the ends that still hold it
// first. Then, unless told not to, the components are activated as start
// does. Nothing else is ever removed or changed: connectors and components
// that the file does not declare are left as they are.
//
// A component or connector that cannot be brought in place costs one line
// on err and the rest goes on; the result says whether all is in place.
#ifndef RTCTL_SYSTEM_H
#define RTCTL_SYSTEM_H

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Profile.h"
#include "Remote.h"

namespace rtctl {

struct SystemOptions {
  bool dryRun = false;  // print what would change, change nothing
  bool start = true;    // apply: activate after the rest is in place
  // "host[:port]" in place of the name server every pathUri starts with.
  std::string nameServer;
  std::chrono::milliseconds interval{1000};  // between the rounds of watch
};

// The components under each path (a naming context, searched through, or
// one component) and their connectors, configuration sets and contexts.
// What cannot be read is one line on err each; complete tells whether there
// was any.
SystemProfile captureSystem(Remote& remote, const std::vector<std::string>& paths,
                            std::ostream& err, bool& complete);

class SystemKeeper {
 public:
  SystemKeeper(Remote& remote, const SystemProfile& profile, const SystemOptions& options,
               std::ostream& out, std::ostream& err);
  ~SystemKeeper();
  SystemKeeper(const SystemKeeper&) = delete;
  SystemKeeper& operator=(const SystemKeeper&) = delete;

  // Once; true when everything the file declares is in place.
  bool apply();
  // Activates (deactivates) the file's components in each of their contexts
  // the file lists, in its Activation (Deactivation) order: those without a
  // target first, then by sequence, each after its wait or once the
  // components it follows are seen Active (Inactive). True when all are.
  bool start();
  bool stop();
  // apply, then every interval: finds components that came back (a new
  // object at the path) and applies what is theirs, remakes connectors that
  // are gone; one line per change, each with the time. Returns when stop
  // becomes true, leaving everything in place.
  void watch(const std::atomic<bool>& stopRequested);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace rtctl

#endif
