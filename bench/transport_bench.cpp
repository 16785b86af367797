// One three-image set (640 x 11, 640 x 182 and 640 x 480 images: about
// 64 KiB, 1 MiB and 2.76 MB) written by an OutPort of this process and
// taken by an InPort of another, over corba_cdr on TCP loopback and on
// omniORB's Unix-socket transport and over shared memory (its calls on
// either), beside the floor measured in the same run: a plain two-way call
// carrying the same octets as one sequence<octet>, and a memcpy of them;
// and the control component's request tick with its two outputs connected
// to InPorts of another process as well. Each figure carries the median and
// the 99th percentile of the single operations and the heap allocations of
// this process per operation.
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
#include "HeapCounter.h"
#include "OperationSamples.h"

namespace {

using Clock = std::chrono::steady_clock;

// How the peer process is reached: its calls' endpoint.
enum class Transport { kTcpLoopback, kUnixSocket };

struct TransportRow {
  Transport transport;
  const char* interfaceType;
  const char* name;
};

// clang-format off
constexpr TransportRow kTransports[] = {
    // calls over               dataport.interface_type  name
    {Transport::kTcpLoopback,   "corba_cdr",             "tcp_loopback"},
    {Transport::kUnixSocket,    "corba_cdr",             "unix_socket"},
    {Transport::kUnixSocket,    "shared_memory",         "shared_memory"},
    {Transport::kTcpLoopback,   "shared_memory",         "shared_memory_tcp"},
};
// clang-format on
static_assert(sizeof(kTransports) / sizeof(kTransports[0]) == 4, "four transports");

// Three images of 640 x rows each.
struct SizeRow {
  CORBA::UShort rows;
  const char* name;
};

// clang-format off
constexpr SizeRow kSizes[] = {
    // rows  name (octets of the set, about)
    {11,     "64KiB"},
    {182,    "1MiB"},
    {480,    "640x480"},
};
// clang-format on
static_assert(sizeof(kSizes) / sizeof(kSizes[0]) == 3, "three sizes");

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

RTC::MultiCameraImages imageSet(CORBA::UShort rows) {
  RTC::MultiCameraImages set;
  set.tm.sec = 1;
  set.tm.nsec = 2;
  set.images.length(3);
  for (CORBA::ULong i = 0; i < 3; ++i) {
    RTC::CameraImage& im = set.images[i];
    im.width = 640;
    im.height = rows;
    im.bpp = 24;
    im.format = CORBA::string_dup("bitmap");
    im.fDiv = 0.0;
    im.pixels.length(640u * rows * 3u);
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
  iors >> sinkIor >> bareIor;
  // The benchmarks' manager, made with its settings if this is the first use
  // (a filter may run this before anything else).
  CORBA::ORB_ptr orb = BenchSystem::triggered().manager().getORB();
  CORBA::Object_var sinkObj = orb->string_to_object(sinkIor.c_str());
  RTC::RTObject_var sink = RTC::RTObject::_narrow(sinkObj.in());
  CORBA::Object_var bareObj = orb->string_to_object(bareIor.c_str());
  peer->bare = OpenRTM::InPortCdr::_narrow(bareObj.in());

  peer->sink = RTC::RTObject::_duplicate(sink.in());
  return peer;
}

// An output of this process connected to an InPort of a peer's Sink0
// (buffer length 1) over that interface type while it lives.
class Connection {
 public:
  Connection(RTC::RTObject_impl& owner, const char* output, Peer& peer, const char* input,
             const char* interface_type) {
    RTC::RTObject_var ref = owner.getObjRef();
    m_out = portNamed(ref.in(), std::string(owner.getInstanceName()) + "." + output);
    RTC::PortService_var in = portNamed(peer.sink.in(), std::string("Sink0.") + input);
    RTC::ConnectorProfile cp;
    cp.name = CORBA::string_dup("bench");
    cp.connector_id = CORBA::string_dup("");
    cp.ports.length(2);
    cp.ports[0] = RTC::PortService::_duplicate(m_out.in());
    cp.ports[1] = RTC::PortService::_duplicate(in.in());
    const char* const props[][2] = {{"dataport.dataflow_type", "push"},
                                    {"dataport.interface_type", interface_type},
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
    m_id = static_cast<const char*>(cp.connector_id);
  }
  ~Connection() { m_out->disconnect(m_id.c_str()); }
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

// Sets median_us and p99_us from the operations' microseconds.
void reportSpread(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) {
    return;
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = quantile(us, 0.5);
  state.counters["p99_us"] = quantile(us, 0.99);
}

// Times each run of op; reports the median and the 99th percentile, and
// the heap allocations per run after the first.
template <class Op>
void sampled(benchmark::State& state, double octets, Op op) {
  std::vector<double> us;
  us.reserve(1 << 16);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = heapAllocations();
    const Clock::time_point t0 = Clock::now();
    if (!op()) {
      state.SkipWithError("the operation failed");
      return;
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!us.empty()) {
      allocations += heapAllocations() - before;
    }
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
  }
  if (us.size() > 1) {
    state.counters["allocs_per_op"] =
        static_cast<double>(allocations) / static_cast<double>(us.size() - 1);
  }
  reportSpread(state, us);
  state.counters["octets"] = octets;
}

// The heap allocations the peer process has made so far; 0 when it does
// not answer.
std::uint64_t peerAllocations(Peer& peer) {
  std::string line;
  if (!peer.process->writeLine("allocations") ||
      !peer.process->readLine(line, std::chrono::milliseconds(2000))) {
    return 0;
  }
  return std::stoull(line);
}

void BM_SetAcrossProcesses(benchmark::State& state, TransportRow row, CORBA::UShort rows) {
  std::unique_ptr<Connection> connection;
  Peer* peer = nullptr;
  try {
    peer = &peerFor(row.transport);
    connection.reset(new Connection(source(), "out", *peer, "in", row.interfaceType));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  RTC::MultiCameraImages set = imageSet(rows);
  // The first write makes the connection's storage on both sides.
  source().m_outOut.write(set);
  const std::uint64_t before = peerAllocations(*peer);
  sampled(state, marshalledOctets(set), [&] { return source().m_outOut.write(set); });
  if (state.iterations() > 0) {
    state.counters["peer_allocs_per_op"] =
        static_cast<double>(peerAllocations(*peer) - before) /
        static_cast<double>(state.iterations());
  }
}

void BM_PlainCallFloor(benchmark::State& state, Transport transport, CORBA::UShort rows) {
  Peer* peer = nullptr;
  try {
    peer = &peerFor(transport);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const CORBA::ULong n = marshalledOctets(imageSet(rows));
  OpenRTM::CdrData data;
  data.length(n);
  std::memset(data.get_buffer(), 7, n);
  sampled(state, n, [&] { return peer->bare->put(data) == OpenRTM::PORT_OK; });
}

void BM_MemcpyFloor(benchmark::State& state, CORBA::UShort rows) {
  const CORBA::ULong n = marshalledOctets(imageSet(rows));
  std::vector<unsigned char> from(n, 7), to(n);
  sampled(state, n, [&] {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    return true;
  });
}

// The request tick of BM_RequestPath/640/480 (bench/cycle_bench.cpp) with
// ImgOut_2dcdp1 and ImgOut_2dcdp2 also connected to a peer's InPorts: the
// tick marshals both pairs and puts them to the other process.
void BM_RequestToAnotherProcess(benchmark::State& state, TransportRow row) {
  SilenceComponent quiet;
  BenchSystem& system = BenchSystem::triggered();
  std::unique_ptr<Connection> first, second;
  try {
    Peer& peer = peerFor(row.transport);
    first.reset(
        new Connection(system.component(), "ImgOut_2dcdp1", peer, "in", row.interfaceType));
    second.reset(
        new Connection(system.component(), "ImgOut_2dcdp2", peer, "in2", row.interfaceType));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  system.bindProvider(system.localProvider(BenchProvider::Script::kCompleting));
  RTC::MultiCameraImages set = makeImageSet(640, 480);
  std::vector<double> us;
  for (auto _ : state) {
    system.drainOutputs();
    system.sendSet(ImageInput::kCamera, set);
    const Clock::time_point t0 = Clock::now();
    system.tick();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (system.drainOutputs() != 2) {
      state.SkipWithError("the request did not reach both receivers");
      break;
    }
    system.tick();
    system.tick();
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
  }
  reportSpread(state, us);
}

template <class... Args>
void registerTimed(const std::string& name, void (*fn)(benchmark::State&, Args...),
                   Args... args) {
  benchmark::RegisterBenchmark(name.c_str(), fn, args...)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

const bool kRegistered = [] {
  for (const SizeRow& size : kSizes) {
    for (const TransportRow& row : kTransports) {
      registerTimed(std::string("BM_SetAcrossProcesses/") + row.name + "/" + size.name,
                    BM_SetAcrossProcesses, row, size.rows);
    }
    for (const TransportRow& row : kTransports) {
      if (std::strcmp(row.interfaceType, "corba_cdr") == 0) {
        registerTimed(std::string("BM_PlainCallFloor/") + row.name + "/" + size.name,
                      BM_PlainCallFloor, row.transport, size.rows);
      }
    }
    registerTimed(std::string("BM_SetMemcpyFloor/") + size.name, BM_MemcpyFloor, size.rows);
  }
  for (const TransportRow& row : kTransports) {
    registerTimed(std::string("BM_RequestToAnotherProcess/") + row.name,
                  BM_RequestToAnotherProcess, row);
  }
  return true;
}();

}  // namespace

// Called by main after the last benchmark; a slot that was never filled is left as it is.
void stopTransportPeers() {
  peerSlot(Transport::kTcpLoopback).reset();
  peerSlot(Transport::kUnixSocket).reset();
}
