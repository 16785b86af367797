/*
 * Builds the whole scenario in setUp and takes it apart in shutdown, which the constructor's
 * failure path, the destructor and the caller share. In between, the caller sets the pace: send
 * writes values to the harness's own ports, a tick lets the component work on them, and
 * takeReceived picks up what came out. bindService switches the consumer between references that
 * setUp prepared. The component and its context belong to the manager, so calls that use them must
 * come before shutdown.
 */
#include "Harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

// Defined with the component's factory registration.
extern "C" void rtc_3DQuorvexControlInit(RTC::Manager* manager);

namespace scenario {
namespace {

constexpr const char* kImplementationId = "rtc_3DQuorvexControl";
constexpr const char* kServicePort = "Control3DQuorvexServ";
constexpr const char* kConsumer = "Creation3DObjResultStatus";
// Far more values than a scenario queues on one input between two reads.
constexpr const char* kBufferLength = "4096";

// The manager's command line: a triggered context, no configuration file
// (so a stray ./rtc.conf changes nothing), no log file, no naming, the ORB
// on loopback.
// clang-format off
const char* const kManagerArgs[] = {
    "rtc_3DQuorvexControlScenario",
    "-f", "/dev/null",
    "-o", "exec_cxt.periodic.type:SynchExtTriggerEC",
    "-o", "logger.enable:NO",
    "-o", "naming.enable:NO",
    "-o", "corba.endpoints:127.0.0.1:",
    "-o", "corba.args:-ORBclientConnectTimeOutPeriod 2000",
};
// clang-format on
static_assert(sizeof(kManagerArgs) / sizeof(kManagerArgs[0]) == 13,
              "program name and six options");

// Binds a TCP socket to a free loopback port without listening on it.
// Returns the socket and stores its port.
int bindDeadSocket(unsigned short& port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) {
    throw std::runtime_error("cannot open a loopback socket");
  }
  // The port stays 0, which asks the kernel for a free one; getsockname then reads back the port
  // it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(s);
    throw std::runtime_error("cannot bind a loopback socket");
  }
  port = ntohs(address.sin_port);
  return s;
}

}  // namespace

// Each port is tied to a value member that the class declares just before it, so the value is
// constructed first and outlives the port.
Harness::Harness()
    : m_modeSender("ScenarioModeIn_3DSystem", m_modeValue),
      m_startSender("ScenarioStartIn_3DSystem", m_startValue),
      m_cameraSender("ScenarioImgIn_Camera", m_cameraValue),
      m_captureSender("ScenarioImgIn_Capture", m_captureValue),
      m_cloudSender("ScenarioImgIn_Cloud", m_cloudValue),
      m_output1Receiver("ScenarioImgOut_2dcdp1", m_output1Value),
      m_output2Receiver("ScenarioImgOut_2dcdp2", m_output2Value) {
  // A destructor does not run for an object whose constructor threw, so whatever setUp had built
  // by then is taken down here before the exception goes on.
  try {
    setUp();
  } catch (...) {
    shutdown();
    throw;
  }
}

void Harness::setUp() {
  std::vector<char*> argv;
  for (const char* arg : kManagerArgs) {
    argv.push_back(const_cast<char*>(arg));
  }
  // argv ends with a null pointer that argc must not count: 13 arguments make 14 elements, and
  // size() - 1 passes 13.
  argv.push_back(nullptr);
  m_manager = RTC::Manager::init(static_cast<int>(argv.size() - 1), argv.data());
  if (m_manager == nullptr || !m_manager->activateManager()) {
    throw std::runtime_error("the manager cannot be started");
  }
  // Registers the factory that createComponent looks up by implementation id, so it has to come
  // first.
  rtc_3DQuorvexControlInit(m_manager);
  m_component = m_manager->createComponent(kImplementationId);
  if (m_component == nullptr) {
    throw std::runtime_error("the component cannot be created");
  }
  // The harness steps the component with tick, so the context type asked for in kManagerArgs is
  // checked here before anything relies on it.
  m_context = m_component->getExecutionContextBase(0);
  if (m_context == nullptr || m_context->kind() != "SynchExtTriggerEC") {
    throw std::runtime_error("the component has no triggered execution context");
  }
  m_servicePort = dynamic_cast<RTC::CorbaPort*>(&componentPort(kServicePort));
  if (m_servicePort == nullptr) {
    throw std::runtime_error(std::string(kServicePort) + " is not a service port");
  }

  connect(m_cameraSender, componentPort("ImgIn_Camera"));
  connect(m_captureSender, componentPort("ImgIn_Capture"));
  connect(m_cloudSender, componentPort("ImgIn_Cloud"));
  connect(m_modeSender, componentPort("ModeIn_3DSystem"));
  connect(m_startSender, componentPort("StartIn_3DSystem"));
  // m_outputOn starts out false for both outputs, so these calls do connect and leave the flags
  // matching the real connections.
  connectOutput(0, true);
  connectOutput(1, true);

  PortableServer::POA_ptr poa = m_manager->getPOA();
  m_providerId = poa->activate_object(&m_provider);
  m_providerActive = true;
  m_liveRef = poa->id_to_reference(m_providerId.in());
  // The reference has to be made while the object is active. Deactivating it afterwards leaves a
  // well-formed reference to an object that is gone, though its ORB still answers.
  PortableServer::ObjectId_var goneId = poa->activate_object(&m_goneProvider);
  m_goneRef = poa->id_to_reference(goneId.in());
  poa->deactivate_object(goneId.in());

  unsigned short port = 0;
  m_deadSocket = bindDeadSocket(port);
  // The port varies from run to run, so the location is put together here: port 40001 gives a text
  // ending in ":40001/x". The key "x" names no object and needs none, since nobody answers at that
  // port.
  const std::string location = "corbaloc:iiop:127.0.0.1:" + std::to_string(port) + "/x";
  CORBA::Object_var untyped = m_manager->getORB()->string_to_object(location.c_str());
  // Typed without asking the endpoint, so that the consumer accepts it and
  // only the component's probe finds nobody there.
  m_unreachableRef =
      Creation3DObjResultStatusServ::Creation3DObjResultStatus::_unchecked_narrow(untyped.in());
}

Harness::~Harness() { shutdown(); }

RTC::ReturnCode_t Harness::activate() {
  const RTC::ReturnCode_t rc = m_context->activate_component(m_component);
  if (rc == RTC::RTC_OK) {
    m_context->tick();
  }
  return rc;
}

RTC::ReturnCode_t Harness::deactivate() {
  const RTC::ReturnCode_t rc = m_context->deactivate_component(m_component);
  if (rc == RTC::RTC_OK) {
    m_context->tick();
  }
  return rc;
}

RTC::ReturnCode_t Harness::reset() {
  const RTC::ReturnCode_t rc = m_context->reset_component(m_component);
  if (rc == RTC::RTC_OK) {
    m_context->tick();
  }
  return rc;
}

void Harness::cycle() { m_context->tick(); }

RTC::LifeCycleState Harness::state() {
  return m_context->get_component_state(m_component);
}

void Harness::send(CommandInput input, const std::string& text) {
  RTC::TimedString value;
  value.tm.sec = 0;
  value.tm.nsec = 0;
  // Assigning a const char* to a CORBA string member copies the text, so the caller's string need
  // not outlive the call.
  value.data = text.c_str();
  RTC::OutPort<RTC::TimedString>& sender =
      input == CommandInput::Mode ? m_modeSender : m_startSender;
  sender.write(value);
}

void Harness::send(ImageInput input, const RTC::MultiCameraImages& set) {
  RTC::MultiCameraImages value = set;
  switch (input) {
    case ImageInput::Camera:
      m_cameraSender.write(value);
      return;
    case ImageInput::Capture:
      m_captureSender.write(value);
      return;
    case ImageInput::Cloud:
      m_cloudSender.write(value);
      return;
  }
}

bool Harness::takeReceived(std::size_t output, RTC::MultiCameraImages& set) {
  RTC::InPort<RTC::MultiCameraImages>& receiver =
      output == 0 ? m_output1Receiver : m_output2Receiver;
  if (!receiver.isNew()) {
    return false;
  }
  // read puts the next set into the value member tied to this receiver, so the copy for the caller
  // is taken from that member afterwards.
  receiver.read();
  set = output == 0 ? m_output1Value : m_output2Value;
  return true;
}

void Harness::connectOutput(std::size_t output, bool on) {
  // An output out of range, or one already in the wanted state, is left alone, so repeated calls
  // never add a second connection.
  if (output >= kOutputs || m_outputOn[output] == on) {
    return;
  }
  RTC::InPort<RTC::MultiCameraImages>& receiver =
      output == 0 ? m_output1Receiver : m_output2Receiver;
  RTC::PortBase& port = componentPort(output == 0 ? "ImgOut_2dcdp1" : "ImgOut_2dcdp2");
  if (on) {
    connect(receiver, port);
  } else {
    RTC::disconnectPorts(receiver, port);
  }
  // Reached only if connect did not throw, so a failed connection leaves the output marked as off
  // and a later call can try again.
  m_outputOn[output] = on;
}

void Harness::bindService(Service service) {
  // target only borrows: the reference members keep ownership, so nothing is released here.
  CORBA::Object_ptr target = CORBA::Object::_nil();
  switch (service) {
    case Service::Nil:
      // Nil is done by unbinding and returns at once; the other cases share the bindConsumer call
      // below.
      m_servicePort->unbindConsumer(kConsumer);
      return;
    case Service::Live:
      target = m_liveRef.in();
      break;
    case Service::Gone:
      target = m_goneRef.in();
      break;
    case Service::Unreachable:
      target = m_unreachableRef.in();
      break;
  }
  if (!m_servicePort->bindConsumer(kConsumer, target)) {
    throw std::runtime_error("the consumer cannot be bound");
  }
}

void Harness::shutdown() {
  if (m_shutDown) {
    return;
  }
  // Set before the work starts, so if a step below throws, the destructor's call does not run the
  // sequence a second time.
  m_shutDown = true;
  m_servicePort = nullptr;
  // The connections end while the component still exists; the manager's shutdown further down
  // deletes it along with its ports.
  m_modeSender.disconnectAll();
  m_startSender.disconnectAll();
  m_cameraSender.disconnectAll();
  m_captureSender.disconnectAll();
  m_cloudSender.disconnectAll();
  m_output1Receiver.disconnectAll();
  m_output2Receiver.disconnectAll();
  // The flag is set only after the manager has started and the provider is active, so m_manager
  // needs no null check here. This must come before the manager's shutdown, which destroys the
  // POA.
  if (m_providerActive) {
    m_manager->getPOA()->deactivate_object(m_providerId.in());
    m_providerActive = false;
  }
  // The references are released while their ORB still exists.
  m_liveRef = CORBA::Object::_nil();
  m_goneRef = CORBA::Object::_nil();
  m_unreachableRef = CORBA::Object::_nil();
  // Null when setUp failed before the manager was made; a manager that was made but could not be
  // activated is still shut down.
  if (m_manager != nullptr) {
    m_manager->shutdown();
  }
  // Closed last, so the port stays reserved for as long as the component could still try to reach
  // it.
  if (m_deadSocket >= 0) {
    ::close(m_deadSocket);
    m_deadSocket = -1;
  }
}

RTC::PortBase& Harness::componentPort(const char* name) {
  RTC::PortBase* port = m_component->findPort(name);
  if (port == nullptr) {
    throw std::runtime_error(std::string("the component has no port ") + name);
  }
  return *port;
}

void Harness::connect(RTC::PortBase& a, RTC::PortBase& b) {
  // The buffer length goes with each connection, so inputs and outputs alike can hold many values
  // between two ticks.
  coil::Properties props;
  props.setProperty("buffer.length", kBufferLength);
  if (!RTC::connectPorts(a, b, props)) {
    throw std::runtime_error(std::string("cannot connect ") + a.getName() + " and " +
                             b.getName());
  }
}

}  // namespace scenario
