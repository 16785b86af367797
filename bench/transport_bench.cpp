// One 640 x 480 three-image set written by an OutPort of this process and
// taken by an InPort of another, over TCP loopback and over omniORB's
// Unix-socket transport, beside the floor measured in the same run: a plain
// two-way call carrying the same octets as one sequence<octet>, and a
// memcpy of them; and the control component's request tick with its two
// outputs connected to InPorts of another process as well. Each figure
// carries the median and the 99th percentile of the single operations.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "BenchOptions.h"
#include "BenchProcess.h"
#include "BenchSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Transport { kTcpLoopback, kUnixSocket };

struct TransportRow {
  Transport transport;
  const char* name;
};

// clang-format off
constexpr TransportRow kTransports[] = {
    // transport                name
    {Transport::kTcpLoopback,   "tcp_loopback"},
    {Transport::kUnixSocket,    "unix_socket"},
};
// clang-format on
static_assert(sizeof(kTransports) / sizeof(kTransports[0]) == 2, "two transports");

// The sending component of BM_SetAcrossProcesses. The port is bound to m_out, but the benchmark
// hands its set straight to write instead of filling m_out.
class Source : public RTC::DataFlowComponentBase {
 public:
  explicit Source(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_outOut("out", m_out) {}
  RTC::ReturnCode_t onInitialize() override {
    addOutPort("out", m_outOut);
    return RTC::RTC_OK;
  }
  RTC::MultiCameraImages m_out;
  RTC::OutPort<RTC::MultiCameraImages> m_outOut;
};

// Names and values alternate, so an entry is added as a pair before the closing string. The
// implementation_id is the name that source() passes to createComponent.
const char* kSourceProfile[] = {"implementation_id", "Source", "type_name", "Source",
                                "description", "source", "version", "1.0", "vendor", "bench",
                                "category", "Bench", ""};

// The process's Source component, made on first use in the manager of
// the benchmarks' system.
Source& source() {
  // Not an owning pointer: the component is created through the manager, which has been given the
  // matching delete function. Later calls return the same component, so it serves repeated runs
  // and both transports.
  static Source* made = nullptr;
  if (made == nullptr) {
    RTC::Manager& manager = BenchSystem::triggered().manager();
    coil::Properties profile(kSourceProfile);
    manager.registerFactory(
        profile, [](RTC::Manager* m) -> RTC::RTObject_impl* { return new Source(m); },
        [](RTC::RTObject_impl* c) { delete c; });
    made = static_cast<Source*>(manager.createComponent("Source"));
    if (made == nullptr) {
      throw std::runtime_error("the Source component cannot be made");
    }
  }
  return *made;
}

// Each image holds 640 x 480 x 3 = 921,600 octets of pixels, 2,764,800 for the three. Image i is
// filled with the value i + 1.
RTC::MultiCameraImages imageSet() {
  RTC::MultiCameraImages set;
  set.tm.sec = 1;
  set.tm.nsec = 2;
  set.images.length(3);
  for (CORBA::ULong i = 0; i < 3; ++i) {
    RTC::CameraImage& im = set.images[i];
    im.width = 640;
    im.height = 480;
    im.bpp = 24;
    im.format = CORBA::string_dup("bitmap");
    im.fDiv = 0.0;
    im.pixels.length(640u * 480u * 3u);
    std::memset(im.pixels.get_buffer(), static_cast<int>(i + 1), im.pixels.length());
  }
  return set;
}

// Marshals the set into memory just to count its octets: the pixels plus the other fields and
// lengths, so a little over 2,764,800. Both floors use this count and therefore move as much data
// as a written set.
CORBA::ULong marshalledOctets(const RTC::MultiCameraImages& set) {
  cdrMemoryStream stream;
  RTC::detail::cdrMarshal<RTC::MultiCameraImages>()(stream, &set);
  return stream.bufSize();
}

// The peer process of a transport.
struct Peer {
  std::unique_ptr<BenchProcess> process;
  std::string socketDirectory;
  // Called directly by BM_PlainCallFloor, with no port or connector of this process in between.
  OpenRTM::InPortCdr_var bare;
  RTC::RTObject_var sink;

  ~Peer() {
    // The process goes before its socket file, and the file before the directory, which rmdir
    // needs empty. The two references are released after this body, as the members are destroyed.
    process.reset();
    if (!socketDirectory.empty()) {
      ::unlink((socketDirectory + "/peer.sock").c_str());
      ::rmdir(socketDirectory.c_str());
    }
  }
};

// Compares the full profile name, instance name, dot and port, as in "Sink0.in". The caller owns
// the returned reference, which is nil when no port matches.
RTC::PortService_ptr portNamed(RTC::RTObject_ptr comp, const std::string& name) {
  RTC::PortServiceList_var ports = comp->get_ports();
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var p = ports[i]->get_port_profile();
    if (name == static_cast<const char*>(p->name)) {
      // The list releases its own references on return, so the caller is given one more.
      return RTC::PortService::_duplicate(ports[i]);
    }
  }
  return RTC::PortService::_nil();
}

// Starts the peer, waits up to ten seconds for its one line of output and turns the two IORs on it
// into references. An exception on the way destroys the unfinished Peer, and with it the process
// and the socket directory.
std::unique_ptr<Peer> startPeer(Transport transport) {
  std::unique_ptr<Peer> peer(new Peer);
  std::vector<std::string> argv{executableDirectory() + "quorvex_transport_peer", "-f",
                                "/dev/null", "-o", "naming.enable:NO", "-o", "logger.enable:NO"};
  if (transport == Transport::kUnixSocket) {
    char pattern[] = "/tmp/quorvex-transport-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    peer->socketDirectory = pattern;
    argv.insert(argv.end(), {"-o", "corba.args:-ORBendPoint giop:unix:" +
                                       peer->socketDirectory + "/peer.sock"});
  } else {
    argv.insert(argv.end(), {"-o", "corba.endpoints:127.0.0.1:"});
  }
  peer->process.reset(new BenchProcess(argv));
  std::string line;
  if (!peer->process->readLine(line, std::chrono::milliseconds(10000))) {
    throw std::runtime_error("the peer process wrote no references");
  }
  std::istringstream iors(line);
  std::string sinkIor, bareIor;
  // The component's IOR comes first on the line and the plain servant's second, separated by white
  // space.
  iors >> sinkIor >> bareIor;
  CORBA::ORB_ptr orb = RTC::Manager::instance().getORB();
  CORBA::Object_var sinkObj = orb->string_to_object(sinkIor.c_str());
  RTC::RTObject_var sink = RTC::RTObject::_narrow(sinkObj.in());
  CORBA::Object_var bareObj = orb->string_to_object(bareIor.c_str());
  peer->bare = OpenRTM::InPortCdr::_narrow(bareObj.in());

  // The local sink releases its reference on return, so the peer gets one of its own.
  peer->sink = RTC::RTObject::_duplicate(sink.in());
  return peer;
}

// An output of this process connected to an InPort of a peer's Sink0
// (buffer length 1) while it lives.
class Connection {
 public:
  // Looks up both ports by name and connects them from the output side. If this throws, the
  // destructor does not run and no disconnect is tried.
  Connection(RTC::RTObject_impl& owner, const char* output, Peer& peer, const char* input) {
    RTC::RTObject_var ref = owner.getObjRef();
    m_out = portNamed(ref.in(), std::string(owner.getInstanceName()) + "." + output);
    RTC::PortService_var in = portNamed(peer.sink.in(), std::string("Sink0.") + input);
    RTC::ConnectorProfile cp;
    cp.name = CORBA::string_dup("bench");
    cp.connector_id = CORBA::string_dup("");
    cp.ports.length(2);
    cp.ports[0] = RTC::PortService::_duplicate(m_out.in());
    cp.ports[1] = RTC::PortService::_duplicate(in.in());
    // With push and flush the OutPort sends inside the write call itself, so the measured time of
    // a write or a tick includes the transfer to the peer. A row added here needs the sequence
    // length and the loop bound below raised with it.
    const char* const props[][2] = {{"dataport.dataflow_type", "push"},
                                    {"dataport.interface_type", "corba_cdr"},
                                    {"dataport.subscription_type", "flush"},
                                    {"dataport.buffer.length", "1"}};
    cp.properties.length(4);
    for (CORBA::ULong i = 0; i < 4; ++i) {
      cp.properties[i].name = CORBA::string_dup(props[i][0]);
      cp.properties[i].value <<= props[i][1];
    }
    if (m_out->connect(cp) != RTC::RTC_OK) {
      throw std::runtime_error("the ports could not be connected");
    }
    // Read only after connect, which takes the profile as an inout argument and leaves the
    // connection's id in it. The destructor needs that id to disconnect.
    m_id = static_cast<const char*>(cp.connector_id);
  }
  ~Connection() { m_out->disconnect(m_id.c_str()); }
  // A copy would disconnect the same connection a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

 private:
  RTC::PortService_var m_out;
  std::string m_id;
};

std::unique_ptr<Peer>& peerSlot(Transport transport) {
  static std::unique_ptr<Peer> tcp;
  static std::unique_ptr<Peer> unix_socket;
  return transport == Transport::kTcpLoopback ? tcp : unix_socket;
}

// The peer is started on first use and kept for later benchmarks, so its start-up falls outside
// the timed loops. If startPeer throws, the slot stays empty and the next call tries again.
Peer& peerFor(Transport transport) {
  std::unique_ptr<Peer>& slot = peerSlot(transport);
  if (!slot) {
    slot = startPeer(transport);
  }
  return *slot;
}

// Times each run of op; reports the median and the 99th percentile.
template <class Op>
void sampled(benchmark::State& state, double octets, Op op) {
  std::vector<double> us;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    // op returns true on success. The first failure ends the run, and none of the counters below
    // are set.
    if (!op()) {
      state.SkipWithError("the operation failed");
      return;
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    // For 200 sorted samples the median is index 100, the upper of the two middle ones, and the
    // 99th percentile is index 198, the second largest. With 100 samples or fewer the 99th
    // percentile is the largest.
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  }
  state.counters["octets"] = octets;
}

void BM_SetAcrossProcesses(benchmark::State& state, Transport transport) {
  // Declared outside the try block so that the connection lasts through the timed loop and is cut
  // when the function returns.
  std::unique_ptr<Connection> connection;
  try {
    connection.reset(new Connection(source(), "out", peerFor(transport), "in"));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  RTC::MultiCameraImages set = imageSet();
  sampled(state, marshalledOctets(set), [&] { return source().m_outOut.write(set); });
}

void BM_PlainCallFloor(benchmark::State& state, Transport transport) {
  Peer* peer = nullptr;
  try {
    peer = &peerFor(transport);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const CORBA::ULong n = marshalledOctets(imageSet());
  OpenRTM::CdrData data;
  data.length(n);
  std::memset(data.get_buffer(), 7, n);
  // A two-way call returns once the peer has answered, so the time covers the whole round trip.
  sampled(state, n, [&] { return peer->bare->put(data) == OpenRTM::PORT_OK; });
}

void BM_MemcpyFloor(benchmark::State& state) {
  const CORBA::ULong n = marshalledOctets(imageSet());
  std::vector<unsigned char> from(n, 7), to(n);
  sampled(state, n, [&] {
    std::memcpy(to.data(), from.data(), n);
    // These two keep the compiler from dropping a copy whose result nothing reads.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    return true;
  });
}

// The request tick of BM_RequestPath/640/480 (bench/cycle_bench.cpp) with
// ImgOut_2dcdp1 and ImgOut_2dcdp2 also connected to a peer's InPorts: the
// tick marshals both pairs and puts them to the other process.
void BM_RequestToAnotherProcess(benchmark::State& state, Transport transport) {
  SilenceComponent quiet;
  BenchSystem& system = BenchSystem::triggered();
  std::unique_ptr<Connection> first, second;
  try {
    Peer& peer = peerFor(transport);
    first.reset(new Connection(system.component(), "ImgOut_2dcdp1", peer, "in"));
    second.reset(new Connection(system.component(), "ImgOut_2dcdp2", peer, "in2"));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  // The provider is in this process, so its calls add no trip to another process to the measured
  // tick.
  system.bindProvider(system.localProvider(BenchProvider::Script::kCompleting));
  RTC::MultiCameraImages set = makeImageSet(640, 480);
  std::vector<double> us;
  for (auto _ : state) {
    // Clears what earlier cycles left, so that the count checked after the tick belongs to this
    // request alone.
    system.drainOutputs();
    system.sendSet(ImageInput::kCamera, set);
    const Clock::time_point t0 = Clock::now();
    system.tick();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (system.drainOutputs() != 2) {
      state.SkipWithError("the request did not reach both receivers");
      // Leaves the loop rather than the function, so the samples taken so far still go through the
      // code below.
      break;
    }
    // The kCompleting provider completes a request on its second poll. These two untimed ticks
    // finish the request, so that the next iteration can start a new one.
    system.tick();
    system.tick();
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  }
}

// Registers three benchmarks for each of the two transports, and the memcpy floor once, since it
// uses no transport. All take manual time, because their loops pass each measured duration to
// SetIterationTime.
const bool kRegistered = [] {
  for (const TransportRow& row : kTransports) {
    benchmark::RegisterBenchmark((std::string("BM_SetAcrossProcesses/") + row.name).c_str(),
                                 BM_SetAcrossProcesses, row.transport)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_PlainCallFloor/") + row.name).c_str(),
                                 BM_PlainCallFloor, row.transport)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        (std::string("BM_RequestToAnotherProcess/") + row.name).c_str(),
        BM_RequestToAnotherProcess, row.transport)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_SetMemcpyFloor", BM_MemcpyFloor)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

// Called by main after the last benchmark; a slot that was never filled is left as it is.
void stopTransportPeers() {
  peerSlot(Transport::kTcpLoopback).reset();
  peerSlot(Transport::kUnixSocket).reset();
}
