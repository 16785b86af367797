// One rtc_3DQuorvexControl on the rig (rig/Rig.h): a sender on each of its
// five inputs, a receiver on each of its two outputs and its consumer bound
// on demand: the system every benchmark drives.
#ifndef QUORVEX_BENCH_BENCHSYSTEM_H
#define QUORVEX_BENCH_BENCHSYSTEM_H

#include <cstddef>
#include <string>

#include <rtm/ExecutionContextBase.h>

#include "BenchProvider.h"
#include "Rig.h"

using rig::makeImageSet;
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
  // context; buffer_length the length of every connection, inputs and
  // outputs.
  BenchSystem(const char* context_type, std::size_t buffer_length);
  // Shuts the manager down (the component is finalised and deleted).
  ~BenchSystem();
  BenchSystem(const BenchSystem&) = delete;
  BenchSystem& operator=(const BenchSystem&) = delete;

  // Returns the process's system with a SynchExtTriggerEC, made on first use.
  static BenchSystem& triggered();
  // Shuts down the system made by triggered(), if any.
  static void shutdownTriggered();

  RTC::Manager& manager() { return m_rig.manager(); }
  RTC::RTObject_impl& component() { return m_rig.component(); }
  // The component's context object itself (bundled runtime only), which
  // the benchmarks tick without a CORBA call and attach components of their
  // own to.
  RTC::ExecutionContextBase& context() { return *component().getExecutionContextBase(0); }

  // Runs one tick of the component's triggered context, on the context
  // object itself: a tick through its CORBA object would add the call's
  // cost to every cycle measured.
  void tick() { context().tick(); }

  // Writes text on ModeIn_3DSystem or StartIn_3DSystem.
  void sendMode(const char* text);
  void sendStart(const char* text);
  // Writes set on the input. The sender copies it into the connection.
  void sendSet(ImageInput input, RTC::MultiCameraImages& set);

  // Reads every set the receivers hold; returns the number read.
  std::size_t drainOutputs() { return m_rig.drainReceived(); }

  // Binds the consumer to obj (a provider's reference); nil unbinds it.
  // Returns false when the port refuses the reference.
  bool bindProvider(CORBA::Object_ptr obj) { return m_rig.bindProvider(obj); }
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
  rig::Rig m_rig;
  CORBA::Object_var m_running;
  CORBA::Object_var m_completing;
};

#endif
