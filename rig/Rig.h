// The rig: one rtc_3DQuorvexControl in this process's manager, wired as a
// user's system wires it, with senders, receivers and a scripted provider
// of its own. The scenario player, the component tests and the benchmarks
// all drive the component through it.
//
// The rig starts the process's manager (no configuration file, no log, no
// naming, the ORB on loopback, a bounded connect time-out) with its run loop
// on a thread of its own, registers the
// component's factory through the module init procedure and creates the one
// instance, which is then INACTIVE on its own execution context:
// SynchExtTriggerEC, one cycle per tick(), unless the options name another
// kind. The rig's peer component (RigPeer.h) joins a sender to each of the
// five inputs and a receiver to each of the two outputs. The inputs keep
// the middleware's default buffer (8 values, the oldest overwritten), as a
// connection made by a user's rtc.conf has, so a session runs as it would
// in a real system; the receivers' buffers are long enough that no set sent
// in one cycle is lost. The consumer starts unbound (nil).
//
// The manager belongs to the process: one rig at a time, one after another.
#ifndef RIG_RIG_H
#define RIG_RIG_H

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "Creation3DResultStatus.hh"

#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Middleware.h"
#include "ProviderTypes.h"
#include "RigPeer.h"
#include "ScriptedProvider.h"

namespace rig {

enum class ImageInput { Camera, Capture, Cloud };
enum class CommandInput { Mode, Start };

// Returns a set of three images of width x height at 24 bits per pixel, each
// with its own pixel pattern.
RTC::MultiCameraImages makeImageSet(unsigned width, unsigned height);

struct Options {
  // argv[0] of the manager's command line.
  std::string program = "quorvex_rig";
  // exec_cxt.periodic.type of the component's context. Only a triggered
  // kind lets tick() and the lifecycle operations below run a cycle.
  std::string contextType = "SynchExtTriggerEC";
  // Buffer length of the input connections; 0 keeps the default.
  std::size_t inputBufferLength = 0;
  // Buffer length of the receivers' connections.
  std::size_t outputBufferLength = 4096;
  // Further "key:value" entries for the manager, after the rig's own.
  std::vector<std::string> managerOptions;
};

class Rig {
 public:
  // Throws std::runtime_error when the manager, the component or a
  // connection cannot be set up; what was set up is shut down again.
  explicit Rig(const Options& options = Options());
  // Shuts the manager down unless shutdown() did.
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // The execution context's operation on the component, then, when it was
  // accepted, the one tick that carries it out (no onExecute runs in it).
  // Returns the operation's code; a refused operation ticks nothing.
  RTC::ReturnCode_t activate() { return m_middleware->activate(); }
  RTC::ReturnCode_t deactivate() { return m_middleware->deactivate(); }
  RTC::ReturnCode_t reset() { return m_middleware->reset(); }
  // Runs one tick of the execution context: one onExecute while ACTIVE.
  void tick() { m_middleware->tick(); }
  RTC::LifeCycleState state() { return m_middleware->state(); }

  // Writes one value on the sender of an input; the sender copies it into
  // the connection.
  void send(CommandInput input, const std::string& text);
  void send(ImageInput input, RTC::MultiCameraImages& set);

  // Moves the oldest set received on an output into set. Returns false when
  // none is waiting.
  bool takeReceived(std::size_t output, RTC::MultiCameraImages& set);
  // Reads and drops every set the receivers hold; returns their number.
  std::size_t drainReceived();
  // Connects or disconnects the receiver of an output (both start
  // connected).
  void connectOutput(std::size_t output, bool on);

  // Binds the component's consumer as the service says.
  void bindService(Service service);
  // Binds the component's consumer to obj, a provider's reference, by a
  // connection of its service port whose profile names obj's IOR; nil
  // unbinds it. Returns false when the port refuses the connection (a
  // reference of another interface leaves the consumer unbound).
  bool bindProvider(CORBA::Object_ptr obj);
  ScriptedProvider& provider() { return m_provider; }

  RTC::Manager& manager() { return *m_manager; }
  RigPeer& peer() { return *m_peer; }
  RTC::RTObject_impl& component() { return *m_component; }

  // Deactivates the component when ACTIVE (one tick, onDeactivated), ends
  // the senders' and receivers' connections, takes the providers off the POA
  // and ends the manager (app/ManagerEnd.h), which deletes the component and
  // the peer. Later calls do nothing. A manager that has not ended 30 s later
  // ends the process, with a line on standard error.
  void shutdown();

 private:
  void startManager(const Options& options);
  void startRunLoop();
  void leaveActive();
  void endManager();
  void connectPeers(const Options& options);
  void serveProviders();

  RTC::Manager* m_manager = nullptr;
  RTC::RTObject_impl* m_component = nullptr;
  RigPeer* m_peer = nullptr;
  std::unique_ptr<Middleware> m_middleware;
  std::size_t m_outputBufferLength = 0;
  std::array<bool, kOutputs> m_outputOn{{false, false}};

  ScriptedProvider m_provider;
  ScriptedProvider m_goneProvider;
  PortableServer::ObjectId_var m_providerId;
  bool m_providerActive = false;
  CORBA::Object_var m_liveRef;
  CORBA::Object_var m_goneRef;
  std::string m_unreachableIor;
  // A loopback socket bound but never listening: connecting to its port is
  // refused at once, and no other process can take the port meanwhile.
  int m_deadSocket = -1;
  bool m_runLoop = false;
  bool m_shutDown = false;
};

}  // namespace rig

#endif
