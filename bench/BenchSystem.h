// One rtc_3DQuorvexControl hosted by the manager of this process, with a
// sender connected to each of its five inputs, a receiver connected to each
// of its two outputs and its consumer bound on demand: the system every
// benchmark drives.
#ifndef QUORVEX_BENCH_BENCHSYSTEM_H
#define QUORVEX_BENCH_BENCHSYSTEM_H

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/CorbaPort.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>
#include <rtm/RTObject.h>

#include <cstddef>
#include <string>

#include "BenchProvider.h"

// Returns a set of three images of width x height at 24 bits per pixel, each
// with its own pixel pattern.
RTC::MultiCameraImages makeImageSet(unsigned width, unsigned height);
// Returns the pixel octets of the three images of a set.
std::size_t setOctets(const RTC::MultiCameraImages& set);

enum class ImageInput { kCamera, kCapture, kCloud };

// The manager is process-wide and the component allows one instance, so a
// process holds at most one BenchSystem. With a triggered context the
// component starts ACTIVE, in camera mode, with creation enabled ("play" has
// been read) and its consumer nil; with a periodic one it starts INACTIVE,
// "play" waiting on its input.
//
// Every benchmark leaves the creation machine idle when it ends, so the next
// one starts from the same state; the helpers below keep track of the
// waiting state only through what the receivers and the provider see.
class BenchSystem {
 public:
  // context_type is the exec_cxt.periodic.type of the component's own
  // context; buffer_length the length of every input connection.
  BenchSystem(const char* context_type, std::size_t buffer_length);
  // Shuts the manager down (the component is finalised and deleted).
  ~BenchSystem();
  BenchSystem(const BenchSystem&) = delete;
  BenchSystem& operator=(const BenchSystem&) = delete;

  // Returns the process's system with a SynchExtTriggerEC, made on first use.
  static BenchSystem& triggered();
  // Shuts down the system made by triggered(), if any.
  static void shutdownTriggered();

  RTC::Manager& manager() { return *m_manager; }
  RTC::RTObject_impl& component() { return *m_component; }
  RTC::ExecutionContextBase& context() { return *m_context; }

  // Runs one tick of the component's triggered context.
  void tick() { m_context->tick(); }

  // Writes text on ModeIn_3DSystem or StartIn_3DSystem.
  void sendMode(const char* text);
  void sendStart(const char* text);
  // Writes set on the input. The sender copies it into the connection.
  void sendSet(ImageInput input, RTC::MultiCameraImages& set);

  // Reads every set the receivers hold; returns the number read.
  std::size_t drainOutputs();

  // Binds the consumer to obj (a provider's reference); nil unbinds it.
  // Returns false when the port refuses the reference.
  bool bindProvider(CORBA::Object_ptr obj);
  // Returns a reference to a BenchProvider with the script, served by this
  // process's ORB (one servant per script, made on first use).
  CORBA::Object_ptr localProvider(BenchProvider::Script script);
  // Returns the reference an IOR string designates.
  CORBA::Object_var resolve(const std::string& ior);

  // Sends set on the camera input and runs the cycle that reads and sends
  // it. Returns false unless both outputs received a pair, that is, unless
  // the creation machine is waiting now.
  bool startRequest(RTC::MultiCameraImages& set);

 private:
  RTC::Manager* m_manager = nullptr;
  RTC::RTObject_impl* m_component = nullptr;
  RTC::ExecutionContextBase* m_context = nullptr;

  RTC::TimedString m_mode;
  RTC::OutPort<RTC::TimedString> m_modeOut{"BenchModeOut", m_mode};
  RTC::TimedString m_start;
  RTC::OutPort<RTC::TimedString> m_startOut{"BenchStartOut", m_start};
  RTC::MultiCameraImages m_camera;
  RTC::OutPort<RTC::MultiCameraImages> m_cameraOut{"BenchCameraOut", m_camera};
  RTC::MultiCameraImages m_capture;
  RTC::OutPort<RTC::MultiCameraImages> m_captureOut{"BenchCaptureOut", m_capture};
  RTC::MultiCameraImages m_cloud;
  RTC::OutPort<RTC::MultiCameraImages> m_cloudOut{"BenchCloudOut", m_cloud};
  RTC::MultiCameraImages m_pair1;
  RTC::InPort<RTC::MultiCameraImages> m_pair1In{"BenchPair1In", m_pair1};
  RTC::MultiCameraImages m_pair2;
  RTC::InPort<RTC::MultiCameraImages> m_pair2In{"BenchPair2In", m_pair2};

  RTC::CorbaPort* m_servicePort = nullptr;
  CORBA::Object_var m_running;
  CORBA::Object_var m_completing;
};

#endif
