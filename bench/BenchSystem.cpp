#include "BenchSystem.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "rtc_3DQuorvexControl.h"

namespace {

constexpr CORBA::ULong kSetImages = 3;
constexpr CORBA::ULong kOctetsPerPixel = 3;
constexpr const char* kConsumerName = "Creation3DObjResultStatus";

std::unique_ptr<BenchSystem>& triggeredSystem() {
  static std::unique_ptr<BenchSystem> system;
  return system;
}

RTC::PortBase& portOf(RTC::RTObject_impl& component, const char* name) {
  RTC::PortBase* port = component.findPort(name);
  if (port == nullptr) {
    throw std::runtime_error(std::string("the component has no port ") + name);
  }
  return *port;
}

void connect(RTC::PortBase& a, RTC::PortBase& b, std::size_t buffer_length) {
  coil::Properties props;
  props.setProperty("buffer.length", std::to_string(buffer_length));
  if (!RTC::connectPorts(a, b, props)) {
    throw std::runtime_error(std::string("cannot connect ") + a.getName() +
                             " and " + b.getName());
  }
}

}  // namespace

RTC::MultiCameraImages makeImageSet(unsigned width, unsigned height) {
  RTC::MultiCameraImages set;
  set.images.length(kSetImages);
  for (CORBA::ULong i = 0; i < kSetImages; ++i) {
    RTC::CameraImage& image = set.images[i];
    image.width = static_cast<CORBA::UShort>(width);
    image.height = static_cast<CORBA::UShort>(height);
    image.bpp = 24;
    image.format = CORBA::string_dup("rgb");
    image.fDiv = 0.0;
    const CORBA::ULong octets = width * height * kOctetsPerPixel;
    image.pixels.length(octets);
    for (CORBA::ULong k = 0; k < octets; ++k) {
      image.pixels[k] = static_cast<CORBA::Octet>(k * (i + 3) + i);
    }
  }
  return set;
}

std::size_t setOctets(const RTC::MultiCameraImages& set) {
  std::size_t octets = 0;
  for (CORBA::ULong i = 0; i < set.images.length(); ++i) {
    octets += set.images[i].pixels.length();
  }
  return octets;
}

BenchSystem::BenchSystem(const char* context_type, std::size_t buffer_length) {
  // -f /dev/null keeps any rtc.conf of the working directory out; the ORB
  // listens on loopback only.
  const std::string type = std::string("exec_cxt.periodic.type:") + context_type;
  std::vector<std::string> args = {"quorvex_bench",
                                   "-f",
                                   "/dev/null",
                                   "-o",
                                   type,
                                   "-o",
                                   "exec_cxt.periodic.rate:1000",
                                   "-o",
                                   "corba.endpoints:127.0.0.1:",
                                   "-o",
                                   "naming.enable:NO"};
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(&a[0]);
  }
  argv.push_back(nullptr);
  m_manager = RTC::Manager::init(static_cast<int>(args.size()), argv.data());
  m_manager->setModuleInitProc(rtc_3DQuorvexControlInit);
  if (!m_manager->activateManager()) {
    throw std::runtime_error("the manager did not activate");
  }
  m_component = m_manager->createComponent("rtc_3DQuorvexControl");
  if (m_component == nullptr) {
    throw std::runtime_error("the component was not created");
  }
  m_context = m_component->getExecutionContextBase(0);

  connect(m_modeOut, portOf(*m_component, "ModeIn_3DSystem"), buffer_length);
  connect(m_startOut, portOf(*m_component, "StartIn_3DSystem"), buffer_length);
  connect(m_cameraOut, portOf(*m_component, "ImgIn_Camera"), buffer_length);
  connect(m_captureOut, portOf(*m_component, "ImgIn_Capture"), buffer_length);
  connect(m_cloudOut, portOf(*m_component, "ImgIn_Cloud"), buffer_length);
  connect(portOf(*m_component, "ImgOut_2dcdp1"), m_pair1In, buffer_length);
  connect(portOf(*m_component, "ImgOut_2dcdp2"), m_pair2In, buffer_length);
  m_servicePort =
      dynamic_cast<RTC::CorbaPort*>(&portOf(*m_component, "Control3DQuorvexServ"));
  if (m_servicePort == nullptr) {
    throw std::runtime_error("Control3DQuorvexServ is no service port");
  }

  sendStart("play");
  if (m_context->kind() != "PeriodicExecutionContext") {
    m_context->activate_component(m_component);
    tick();
    tick();
  }
}

BenchSystem::~BenchSystem() {
  m_running = CORBA::Object::_nil();
  m_completing = CORBA::Object::_nil();
  m_manager->shutdown();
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
  m_mode.data = CORBA::string_dup(text);
  m_modeOut.write();
}

void BenchSystem::sendStart(const char* text) {
  m_start.data = CORBA::string_dup(text);
  m_startOut.write();
}

void BenchSystem::sendSet(ImageInput input, RTC::MultiCameraImages& set) {
  switch (input) {
    case ImageInput::kCamera:
      m_cameraOut.write(set);
      return;
    case ImageInput::kCapture:
      m_captureOut.write(set);
      return;
    case ImageInput::kCloud:
      m_cloudOut.write(set);
      return;
  }
}

std::size_t BenchSystem::drainOutputs() {
  std::size_t count = 0;
  for (RTC::InPort<RTC::MultiCameraImages>* port : {&m_pair1In, &m_pair2In}) {
    while (port->isNew()) {
      port->read();
      ++count;
    }
  }
  return count;
}

bool BenchSystem::bindProvider(CORBA::Object_ptr obj) {
  if (CORBA::is_nil(obj)) {
    m_servicePort->unbindConsumer(kConsumerName);
    return true;
  }
  return m_servicePort->bindConsumer(kConsumerName, obj);
}

CORBA::Object_ptr BenchSystem::localProvider(BenchProvider::Script script) {
  CORBA::Object_var& ref =
      script == BenchProvider::Script::kRunning ? m_running : m_completing;
  if (CORBA::is_nil(ref.in())) {
    PortableServer::POA_ptr poa = m_manager->getPOA();
    // The POA owns the servant from here on.
    BenchProvider* servant = new BenchProvider(script);
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    servant->_remove_ref();
    ref = poa->id_to_reference(id.in());
  }
  return ref.in();
}

CORBA::Object_var BenchSystem::resolve(const std::string& ior) {
  return m_manager->getORB()->string_to_object(ior.c_str());
}

bool BenchSystem::startRequest(RTC::MultiCameraImages& set) {
  drainOutputs();
  sendSet(ImageInput::kCamera, set);
  tick();
  return drainOutputs() == 2;
}
