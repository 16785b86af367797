// One rtc_3DQuorvexControl in a manager with a triggered execution context,
// wired to ports and a provider that the caller drives by hand.
//
// The harness starts the process's manager (SynchExtTriggerEC, no
// configuration file, no log), registers the component's factory and creates
// the one instance, which is then INACTIVE. A sender is connected to each of
// its five inputs and a receiver to each of its two outputs, with buffers
// long enough that no value is dropped. Its consumer starts unbound (nil); it
// can be bound to the live scripted provider, to a provider that no longer
// exists or to a loopback endpoint that nobody listens on.
//
// Only one harness may exist at a time: the manager belongs to the process.
#ifndef SCENARIO_HARNESS_H
#define SCENARIO_HARNESS_H

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "Creation3DResultStatus.hh"

#include <rtm/CorbaPort.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>
#include <rtm/RTObject.h>

#include <array>
#include <cstddef>
#include <string>

#include "Script.h"
#include "ScriptedProvider.h"

namespace scenario {

enum class ImageInput { Camera, Capture, Cloud };
enum class CommandInput { Mode, Start };

class Harness {
 public:
  static constexpr std::size_t kOutputs = 2;

  // Throws std::runtime_error when the manager, the component or a
  // connection cannot be set up.
  Harness();
  // Shuts the manager down unless shutdown() did.
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // The execution context's operation on the component, then, when it was
  // accepted, the one tick that carries it out (no onExecute runs in it).
  // Returns the operation's code; a refused operation ticks nothing.
  RTC::ReturnCode_t activate();
  RTC::ReturnCode_t deactivate();
  RTC::ReturnCode_t reset();
  // Runs one tick of the execution context: one onExecute while ACTIVE.
  void cycle();
  RTC::LifeCycleState state();

  // Writes one value on the sender of an input.
  void send(CommandInput input, const std::string& text);
  void send(ImageInput input, const RTC::MultiCameraImages& set);

  // Moves the oldest set received on output 0 (ImgOut_2dcdp1) or 1
  // (ImgOut_2dcdp2) into set. Returns false when none is waiting.
  bool takeReceived(std::size_t output, RTC::MultiCameraImages& set);
  // Connects or disconnects the receiver of an output (both start connected).
  void connectOutput(std::size_t output, bool on);

  // Binds the component's consumer as the service says.
  void bindService(Service service);
  ScriptedProvider& provider() { return m_provider; }

  RTC::RTObject_impl& component() { return *m_component; }
  RTC::ExecutionContextBase& context() { return *m_context; }

  // Ends the receivers' and senders' connections, takes the providers off
  // the POA and shuts the manager down, which deletes the component. Later
  // calls do nothing.
  void shutdown();

 private:
  void setUp();
  RTC::PortBase& componentPort(const char* name);
  void connect(RTC::PortBase& a, RTC::PortBase& b);

  RTC::Manager* m_manager = nullptr;
  RTC::RTObject_impl* m_component = nullptr;
  RTC::ExecutionContextBase* m_context = nullptr;
  RTC::CorbaPort* m_servicePort = nullptr;

  RTC::TimedString m_modeValue;
  RTC::OutPort<RTC::TimedString> m_modeSender;
  RTC::TimedString m_startValue;
  RTC::OutPort<RTC::TimedString> m_startSender;
  RTC::MultiCameraImages m_cameraValue;
  RTC::OutPort<RTC::MultiCameraImages> m_cameraSender;
  RTC::MultiCameraImages m_captureValue;
  RTC::OutPort<RTC::MultiCameraImages> m_captureSender;
  RTC::MultiCameraImages m_cloudValue;
  RTC::OutPort<RTC::MultiCameraImages> m_cloudSender;
  RTC::MultiCameraImages m_output1Value;
  RTC::InPort<RTC::MultiCameraImages> m_output1Receiver;
  RTC::MultiCameraImages m_output2Value;
  RTC::InPort<RTC::MultiCameraImages> m_output2Receiver;
  std::array<bool, kOutputs> m_outputOn{{false, false}};

  ScriptedProvider m_provider;
  ScriptedProvider m_goneProvider;
  PortableServer::ObjectId_var m_providerId;
  bool m_providerActive = false;
  CORBA::Object_var m_liveRef;
  CORBA::Object_var m_goneRef;
  CORBA::Object_var m_unreachableRef;
  // A loopback socket bound but never listening: connecting to its port is
  // refused at once, and no other process can take the port meanwhile.
  int m_deadSocket = -1;
  bool m_shutDown = false;
};

}  // namespace scenario

#endif
