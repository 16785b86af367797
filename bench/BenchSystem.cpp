/*
 * Builds the rig with one component and offers the steps the benchmarks share: sending commands
 * and image sets, ticking, and binding providers. The constructor brings a triggered component to
 * its starting state, and startRequest() takes it from idle to waiting. One lazily made system is
 * shared through triggered() until shutdownTriggered() destroys it.
 */
#include "BenchSystem.h"

#include <memory>

namespace {

// Held by pointer so that shutdownTriggered() can destroy the system at a chosen moment rather
// than at static destruction.
std::unique_ptr<BenchSystem>& triggeredSystem() {
  static std::unique_ptr<BenchSystem> system;
  return system;
}

rig::Options rigOptions(const char* context_type, std::size_t buffer_length) {
  rig::Options options;
  options.program = "quorvex_bench";
  options.contextType = context_type;
  options.inputBufferLength = buffer_length;
  options.outputBufferLength = buffer_length;
  options.managerOptions = {"exec_cxt.periodic.rate:1000"};
  return options;
}

}  // namespace

std::size_t setOctets(const RTC::MultiCameraImages& set) {
  std::size_t octets = 0;
  for (CORBA::ULong i = 0; i < set.images.length(); ++i) {
    octets += set.images[i].pixels.length();
  }
  return octets;
}

BenchSystem::BenchSystem(const char* context_type, std::size_t buffer_length)
    : m_rig(rigOptions(context_type, buffer_length)) {
  sendStart("play");
  // "play" is already queued on the input, so this one tick after activation reads it. A periodic
  // context is left inactive, since its own thread would run the cycles.
  if (std::string(context_type) != "PeriodicExecutionContext") {
    m_rig.activate();
    tick();
  }
}

BenchSystem::~BenchSystem() {
  // The references are released while the ORB is still up; m_rig is destroyed only after this
  // body.
  m_running = CORBA::Object::_nil();
  m_completing = CORBA::Object::_nil();
}

BenchSystem& BenchSystem::triggered() {
  std::unique_ptr<BenchSystem>& system = triggeredSystem();
  if (!system) {
    system.reset(new BenchSystem("SynchExtTriggerEC", 8));
  }
  return *system;
}

void BenchSystem::shutdownTriggered() { triggeredSystem().reset(); }

void BenchSystem::sendMode(const char* text) {
  m_rig.send(rig::CommandInput::Mode, text);
}

void BenchSystem::sendStart(const char* text) {
  m_rig.send(rig::CommandInput::Start, text);
}

void BenchSystem::sendSet(ImageInput input, RTC::MultiCameraImages& set) {
  switch (input) {
    case ImageInput::kCamera:
      m_rig.send(rig::ImageInput::Camera, set);
      return;
    case ImageInput::kCapture:
      m_rig.send(rig::ImageInput::Capture, set);
      return;
    case ImageInput::kCloud:
      m_rig.send(rig::ImageInput::Cloud, set);
      return;
  }
}

CORBA::Object_ptr BenchSystem::localProvider(BenchProvider::Script script) {
  CORBA::Object_var& ref =
      script == BenchProvider::Script::kRunning ? m_running : m_completing;
  if (CORBA::is_nil(ref.in())) {
    PortableServer::POA_ptr poa = manager().getPOA();
    // The POA owns the servant from here on.
    BenchProvider* servant = new BenchProvider(script);
    // The POA takes its own reference on the servant, so the creator's is dropped next and the
    // servant lives as long as its activation.
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    servant->_remove_ref();
    ref = poa->id_to_reference(id.in());
  }
  // The member keeps ownership: the caller must not release this reference, nor use it after the
  // system is gone.
  return ref.in();
}

CORBA::Object_var BenchSystem::resolve(const std::string& ior) {
  return manager().getORB()->string_to_object(ior.c_str());
}

bool BenchSystem::startRequest(RTC::MultiCameraImages& set) {
  // Sets left from an earlier request would be counted below, where exactly two, one per output,
  // proves that this one was sent.
  drainOutputs();
  sendSet(ImageInput::kCamera, set);
  tick();
  return drainOutputs() == 2;
}
