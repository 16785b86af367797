/*
 * Runs the control component in this process against a peer that feeds its inputs and receives its
 * outputs. Construction goes through three stages: the manager with both components, then the port
 * connections, then the objects the component's consumer can be bound to. Afterwards a caller
 * sends commands and image sets, takes what arrived, and switches outputs or the consumer's
 * binding through Middleware. shutdown undoes the stages in an order that keeps the manager alive
 * until everything depending on it is released, and it also copes with a construction that stopped
 * halfway.
 */
#include "Rig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ManagerEnd.h"
#include "rtc_3DQuorvexControl.h"

namespace rig {
namespace {

constexpr const char* kImplementationId = "rtc_3DQuorvexControl";
constexpr const char* kServicePort = "Control3DQuorvexServ";
constexpr const char* kConsumer = "Creation3DObjResultStatus";
constexpr const char* kConsumerType = "Creation3DObjResultStatusServ::Creation3DObjResultStatus";
constexpr CORBA::ULong kSetImages = 3;
constexpr CORBA::ULong kOctetsPerPixel = 3;
// The longest the manager's end may take (a lifecycle call's bound, and
// some).
constexpr std::chrono::seconds kManagerEndWait{30};

static_assert(sizeof(kCommandPorts) / sizeof(kCommandPorts[0]) == 2, "Mode, Start");
static_assert(sizeof(kImagePorts) / sizeof(kImagePorts[0]) == 3, "Camera, Capture, Cloud");

// The manager's own options: no configuration file (so a stray ./rtc.conf
// changes nothing), no log file, no naming, the ORB on loopback, and a
// connection attempt to a peer bounded to 2 s. The context type follows.
// clang-format off
const char* const kManagerOptions[] = {
    "-f", "/dev/null",
    "-o", "logger.enable:NO",
    "-o", "naming.enable:NO",
    "-o", "corba.endpoints:127.0.0.1:",
    "-o", "corba.args:-ORBclientConnectTimeOutPeriod 2000",
};
// clang-format on
static_assert(sizeof(kManagerOptions) / sizeof(kManagerOptions[0]) == 10, "five options");

// Binds a TCP socket to a free loopback port without listening on it.
// Returns the socket and stores its port.
int bindDeadSocket(unsigned short& port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) {
    throw std::runtime_error("cannot open a loopback socket");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(s);
    throw std::runtime_error("cannot bind a loopback socket");
  }
  // The bind asked for port 0, so the number the system picked is known only from getsockname.
  port = ntohs(address.sin_port);
  return s;
}

// A CDR encapsulation, little-endian, as an IOR and its profiles are
// written.
class Encapsulation {
 public:
  // The first octet is the byte order flag, 1 for little-endian. It counts towards alignment, so a
  // ulong written next is preceded by three padding octets.
  Encapsulation() : m_octets{1} {}
  void octet(std::uint8_t v) { m_octets.push_back(v); }
  // Low octet first: 0x1234 is written as 34 12, at an even offset.
  void ushort(std::uint16_t v) {
    align(2);
    octet(static_cast<std::uint8_t>(v & 0xffU));
    octet(static_cast<std::uint8_t>(v >> 8));
  }
  void ulong(std::uint32_t v) {
    align(4);
    for (unsigned shift = 0; shift < 32; shift += 8) {
      octet(static_cast<std::uint8_t>((v >> shift) & 0xffU));
    }
  }
  // A CDR octet sequence: the element count as an aligned ulong, then the octets unpadded.
  void octets(const std::vector<std::uint8_t>& v) {
    ulong(static_cast<std::uint32_t>(v.size()));
    m_octets.insert(m_octets.end(), v.begin(), v.end());
  }
  // With its terminating NUL, as CDR counts it.
  void string(const std::string& v) {
    // "abc" is therefore written as the count 4, the three letters and a zero.
    std::vector<std::uint8_t> chars(v.begin(), v.end());
    chars.push_back(0);
    octets(chars);
  }
  const std::vector<std::uint8_t>& octets() const { return m_octets; }

 private:
  // Offsets are measured from the start of this encapsulation, which is why a nested one is built
  // in an object of its own and then added as octets.
  void align(std::size_t n) {
    while (m_octets.size() % n != 0) {
      m_octets.push_back(0);
    }
  }
  std::vector<std::uint8_t> m_octets;
};

// The stringified IOR of an object of type typeId at 127.0.0.1:port (one
// IIOP 1.0 profile, object key "x"). Typed in the IOR itself, so that the
// consumer narrows it without asking the endpoint.
std::string loopbackIor(const char* typeId, unsigned short port) {
  // The profile body has its own byte order flag and alignment, independent of where it lands in
  // the outer IOR.
  Encapsulation body;
  body.octet(1);  // IIOP 1.0
  body.octet(0);
  body.string("127.0.0.1");
  body.ushort(port);
  body.octets({'x'});
  Encapsulation ior;
  ior.string(typeId);
  ior.ulong(1);  // one profile,
  ior.ulong(0);  // TAG_INTERNET_IOP
  ior.octets(body.octets());
  static const char kHex[] = "0123456789abcdef";
  std::string text = "IOR:";
  // Two digits an octet, high half first: 0x1f becomes "1f".
  for (std::uint8_t o : ior.octets()) {
    text += kHex[o >> 4];
    text += kHex[o & 0xfU];
  }
  return text;
}

}  // namespace

// Builds a set whose images differ from each other in content, so that swapped or mixed up images
// can be told apart. A 2 by 2 image has 12 octets.
RTC::MultiCameraImages makeImageSet(unsigned width, unsigned height) {
  RTC::MultiCameraImages set;
  set.images.length(kSetImages);
  for (CORBA::ULong i = 0; i < kSetImages; ++i) {
    RTC::CameraImage& image = set.images[i];
    image.width = static_cast<CORBA::UShort>(width);
    image.height = static_cast<CORBA::UShort>(height);
    image.bpp = 24;
    // The image takes ownership of the string and frees it, so it needs a copy from the CORBA
    // allocator.
    image.format = CORBA::string_dup("rgb");
    image.fDiv = 0.0;
    const CORBA::ULong octets = width * height * kOctetsPerPixel;
    image.pixels.length(octets);
    for (CORBA::ULong k = 0; k < octets; ++k) {
      // Keeps the low eight bits: in image 1, octet 100 is 100 * 4 + 1 = 401, stored as 145.
      image.pixels[k] = static_cast<CORBA::Octet>(k * (i + 3) + i);
    }
  }
  return set;
}

Rig::Rig(const Options& options) : m_outputBufferLength(options.outputBufferLength) {
  try {
    startManager(options);
    connectPeers(options);
    serveProviders();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the stages already completed are
    // undone here.
    shutdown();
    throw;
  }
}

Rig::~Rig() { shutdown(); }

void Rig::startManager(const Options& options) {
  std::vector<std::string> args{options.program};
  args.insert(args.end(), std::begin(kManagerOptions), std::end(kManagerOptions));
  args.push_back("-o");
  args.push_back("exec_cxt.periodic.type:" + options.contextType);
  for (const std::string& option : options.managerOptions) {
    args.push_back("-o");
    args.push_back(option);
  }
  // The pointers refer into args, so they are taken only once args is complete: a later push_back
  // could move the strings and leave them dangling.
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(&arg[0]);
  }
  // The conventional end of argv; it is not part of the count passed to init.
  argv.push_back(nullptr);
  m_manager = RTC::Manager::init(static_cast<int>(args.size()), argv.data());
  if (m_manager == nullptr) {
    throw std::runtime_error("the manager cannot be started");
  }
  // Has to precede activateManager, which runs it and so makes the component's factory available
  // to createComponent below.
  m_manager->setModuleInitProc(rtc_3DQuorvexControlInit);
  if (!m_manager->activateManager()) {
    throw std::runtime_error("the manager cannot be activated");
  }
  startRunLoop();
  m_component = m_manager->createComponent(kImplementationId);
  if (m_component == nullptr) {
    throw std::runtime_error("the component cannot be created");
  }
  if (!RigPeer::registerFactory(*m_manager)) {
    throw std::runtime_error("the rig's peer cannot be registered");
  }
  // Null both when creation failed and when the created component is not a RigPeer.
  m_peer = dynamic_cast<RigPeer*>(m_manager->createComponent(kPeerCreation));
  if (m_peer == nullptr) {
    throw std::runtime_error("the rig's peer cannot be created");
  }
  m_middleware.reset(new Middleware(*m_component, *m_peer, options.contextType));
}

void Rig::connectPeers(const Options& options) {
  for (const char* port : kCommandPorts) {
    m_middleware->connect(port, port, options.inputBufferLength);
  }
  for (const char* port : kImagePorts) {
    m_middleware->connect(port, port, options.inputBufferLength);
  }
  // Goes through connectOutput rather than the middleware directly, so that m_outputOn records the
  // connections.
  for (std::size_t output = 0; output < kOutputs; ++output) {
    connectOutput(output, true);
  }
}

void Rig::serveProviders() {
  PortableServer::POA_ptr poa = m_manager->getPOA();
  m_providerId = poa->activate_object(&m_provider);
  // Tells shutdown that there is an activation to undo, should a later step here throw.
  m_providerActive = true;
  m_liveRef = poa->id_to_reference(m_providerId.in());
  // Activated just long enough to obtain a reference: after deactivation that reference is still
  // well formed and not nil, but it names an object that no longer exists.
  PortableServer::ObjectId_var goneId = poa->activate_object(&m_goneProvider);
  m_goneRef = poa->id_to_reference(goneId.in());
  poa->deactivate_object(goneId.in());

  unsigned short port = 0;
  // Held open until shutdown, so that the port stays taken and no other process can start
  // listening on it.
  m_deadSocket = bindDeadSocket(port);
  // The consumer accepts it; only the component's probe finds nobody there.
  m_unreachableIor =
      loopbackIor(Creation3DObjResultStatusServ::Creation3DObjResultStatus::_PD_repoId, port);
}

void Rig::send(CommandInput input, const std::string& text) {
  RTC::TimedString value;
  value.tm.sec = 0;
  value.tm.nsec = 0;
  value.data = text.c_str();
  m_peer->commands[static_cast<std::size_t>(input)]->port.write(value);
}

// The enum value is the index into the peer's ports, so both must keep the same order.
void Rig::send(ImageInput input, RTC::MultiCameraImages& set) {
  m_peer->images[static_cast<std::size_t>(input)]->port.write(set);
}

// Takes one value at a time; when none is waiting it returns false and leaves set as it was. An
// output index out of range throws from at().
bool Rig::takeReceived(std::size_t output, RTC::MultiCameraImages& set) {
  RigPeer::Receiver<RTC::MultiCameraImages>& receiver = *m_peer->receivers.at(output);
  if (!receiver.port.isNew()) {
    return false;
  }
  // Moves the next buffered value into the receiver's variable, from which it is copied out.
  receiver.port.read();
  set = receiver.value;
  return true;
}

// Discards what is waiting on all outputs and returns how many values that was, for instance to
// start a scenario step with empty buffers.
std::size_t Rig::drainReceived() {
  std::size_t count = 0;
  for (const auto& receiver : m_peer->receivers) {
    while (receiver->port.isNew()) {
      receiver->port.read();
      ++count;
    }
  }
  return count;
}

void Rig::connectOutput(std::size_t output, bool on) {
  // A repeated request is ignored: connecting twice would add a second connection and deliver each
  // value twice.
  if (output >= kOutputs || m_outputOn[output] == on) {
    return;
  }
  if (on) {
    m_middleware->connect(kOutputPorts[output], kOutputPorts[output], m_outputBufferLength);
  } else {
    m_middleware->disconnect(kOutputPorts[output], kOutputPorts[output]);
  }
  // Recorded last: if connect throws, the output still counts as off and can be tried again.
  m_outputOn[output] = on;
}

// Each case replaces the earlier binding, because bindConsumer ends the old connection before it
// makes a new one.
void Rig::bindService(Service service) {
  bool bound = false;
  switch (service) {
    case Service::Nil:
      bound = bindProvider(CORBA::Object::_nil());
      break;
    case Service::Live:
      bound = bindProvider(m_liveRef.in());
      break;
    case Service::Gone:
      bound = bindProvider(m_goneRef.in());
      break;
    case Service::Unreachable:
      // Passes the handmade IOR as text, without turning it into an object reference first.
      bound = m_middleware->bindConsumer(kServicePort, kConsumerType, kConsumer, m_unreachableIor);
      break;
  }
  if (!bound) {
    throw std::runtime_error("the consumer cannot be bound");
  }
}

bool Rig::bindProvider(CORBA::Object_ptr obj) {
  // Stays empty for a nil object, which bindConsumer takes as a request to disconnect only.
  std::string ior;
  if (!CORBA::is_nil(obj)) {
    CORBA::String_var text = m_manager->getORB()->object_to_string(obj);
    ior = text.in();
  }
  return m_middleware->bindConsumer(kServicePort, kConsumerType, kConsumer, ior);
}

void Rig::startRunLoop() {
  if (!m_runLoop) {
    // With true the loop runs in the background and the call returns; the flag keeps it from being
    // started twice.
    m_manager->runManager(true);
    m_runLoop = true;
  }
}

// Nothing ticks the component's context once the manager ends, while the
// middleware's shutdown may wait for a deactivation (1.1) or give up on it
// without onDeactivated (2.0): an ACTIVE component leaves ACTIVE here.
void Rig::leaveActive() {
  // Failures are reported and swallowed, since the remaining shutdown steps must still run,
  // possibly from the destructor.
  try {
    if (m_middleware->state() == RTC::ACTIVE_STATE) {
      m_middleware->deactivate();
    }
  } catch (const std::exception& e) {
    std::cerr << "rig: the component was not deactivated before the shutdown: " << e.what()
              << std::endl;
  } catch (const CORBA::Exception& e) {
    std::cerr << "rig: the component was not deactivated before the shutdown: " << e._name()
              << std::endl;
  }
}

void Rig::endManager() {
  // Covers a startup that failed before the loop was started.
  startRunLoop();
  // Lives on this stack frame although the other thread uses it: the function leaves only after
  // the join, or giveUp ends the process.
  struct {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
  } end;
  RTC::Manager* manager = m_manager;
  m_manager = nullptr;
  std::thread ender([&end, manager] {
    ::endManager(*manager);
    {
      std::lock_guard<std::mutex> lock(end.mutex);
      end.ended = true;
    }
    end.changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(end.mutex);
    // The predicate also covers an end that came before this wait began, whose notification would
    // otherwise be missed.
    if (!end.changed.wait_for(lock, kManagerEndWait, [&end] { return end.ended; })) {
      giveUp("the manager did not shut down within 30 s");
    }
  }
  ender.join();
}

// Called by the destructor and by a failed constructor, so each step first checks whether its part
// was ever set up.
void Rig::shutdown() {
  if (m_shutDown) {
    return;
  }
  m_shutDown = true;
  if (m_middleware) {
    // Needs the context, the connections and the manager all still working, hence before anything
    // else is taken down.
    leaveActive();
    m_middleware->disconnectAll();
    m_middleware.reset();
  }
  if (m_providerActive) {
    // The POA belongs to the manager's ORB, so the provider leaves it before the manager ends.
    m_manager->getPOA()->deactivate_object(m_providerId.in());
    m_providerActive = false;
  }
  // The references are released while the ORB still exists.
  m_liveRef = CORBA::Object::_nil();
  m_goneRef = CORBA::Object::_nil();
  // Only the pointers are dropped; the components themselves are left to the manager's end.
  m_peer = nullptr;
  m_component = nullptr;
  if (m_manager != nullptr) {
    endManager();
  }
  if (m_deadSocket >= 0) {
    ::close(m_deadSocket);
    m_deadSocket = -1;
  }
}

}  // namespace rig
