// The cost of polling the provider while waiting, in this process, in
// another process over TCP loopback and over omniORB's Unix-socket
// transport.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "BenchProcess.h"
#include "BenchSystem.h"
#include "Cycles.h"

namespace {

enum class Transport { kInProcess, kTcpLoopback, kUnixSocket };

struct TransportRow {
  Transport transport;
  const char* name;
};

// clang-format off
constexpr TransportRow kTransports[] = {
    // transport                name
    {Transport::kInProcess,     "in_process"},
    {Transport::kTcpLoopback,   "tcp_loopback"},
    {Transport::kUnixSocket,    "unix_socket"},
};
// clang-format on
static_assert(sizeof(kTransports) / sizeof(kTransports[0]) == 3, "three transports");

// A provider process and the IORs of its two servants.
struct RemoteProvider {
  std::unique_ptr<BenchProcess> process;
  std::string running;
  std::string completing;
  std::string socketDirectory;

  ~RemoteProvider() {
    // The process is let go before its socket is removed, and the file before the directory, since
    // rmdir takes only an empty one. Over TCP socketDirectory stays empty and nothing is removed.
    process.reset();
    if (!socketDirectory.empty()) {
      ::unlink((socketDirectory + "/provider.sock").c_str());
      ::rmdir(socketDirectory.c_str());
    }
  }
};

// One slot per remote transport, filled by remoteProvider and emptied by stopProviderProcesses.
// Every value but kTcpLoopback selects the Unix-socket slot; providerFor answers kInProcess before
// it gets here.
std::unique_ptr<RemoteProvider>& remoteSlot(Transport transport) {
  static std::unique_ptr<RemoteProvider> tcp;
  static std::unique_ptr<RemoteProvider> unix_socket;
  return transport == Transport::kTcpLoopback ? tcp : unix_socket;
}

// Starts the provider process for the transport on first use.
RemoteProvider& remoteProvider(Transport transport) {
  std::unique_ptr<RemoteProvider>& slot = remoteSlot(transport);
  if (slot) {
    return *slot;
  }
  // Kept local until both IORs have been read: an exception on the way destroys it together with
  // its process and directory, and leaves the slot empty, so that the next call starts afresh.
  std::unique_ptr<RemoteProvider> remote(new RemoteProvider);
  // With no port after the last colon omniORB picks a free one, which the IORs then carry.
  std::string endpoint = "giop:tcp:127.0.0.1:";
  if (transport == Transport::kUnixSocket) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/quorvex-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    remote->socketDirectory = pattern;
    endpoint = "giop:unix:" + remote->socketDirectory + "/provider.sock";
  }
  remote->process.reset(new BenchProcess(
      {executableDirectory() + "quorvex_bench_provider", "-ORBendPoint", endpoint}));
  const std::chrono::milliseconds limit(10000);
  // The order matches provider_main.cpp, which writes the kRunning IOR first. Each line has its
  // own limit of ten seconds.
  if (!remote->process->readLine(remote->running, limit) ||
      !remote->process->readLine(remote->completing, limit)) {
    throw std::runtime_error("the provider process wrote no IORs");
  }
  slot = std::move(remote);
  return *slot;
}

CORBA::Object_var providerFor(BenchSystem& system, Transport transport,
                              BenchProvider::Script script) {
  if (transport == Transport::kInProcess) {
    // The returned _var releases one reference when it goes, so the local one is duplicated first.
    return CORBA::Object::_duplicate(system.localProvider(script));
  }
  RemoteProvider& remote = remoteProvider(transport);
  return system.resolve(script == BenchProvider::Script::kRunning ? remote.running
                                                                  : remote.completing);
}

// One waiting cycle: the existence probe and the status query, answered
// "running", and the count down.
void BM_PollWaiting(benchmark::State& state, Transport transport) {
  SilenceComponent quiet;
  BenchSystem& system = BenchSystem::triggered();
  try {
    CORBA::Object_var provider =
        providerFor(system, transport, BenchProvider::Script::kRunning);
    system.bindProvider(provider.in());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  pollWhileWaiting(state, system);
  // The triggered system is shared between benchmarks, so the provider is unbound here rather than
  // left for the next one to find.
  system.bindProvider(CORBA::Object::_nil());
}

// The cycle that judges a completion: probe, query, acknowledgement and the
// judging action, back to idle.
void BM_PollCompletion(benchmark::State& state, Transport transport) {
  SilenceComponent quiet;
  BenchSystem& system = BenchSystem::triggered();
  try {
    CORBA::Object_var provider =
        providerFor(system, transport, BenchProvider::Script::kCompleting);
    system.bindProvider(provider.in());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  completeRequests(state, system);
  system.bindProvider(CORBA::Object::_nil());
}

// The initialiser runs before main, so the benchmarks are registered by the time
// RunSpecifiedBenchmarks is called. The row name becomes part of the benchmark's name, as in
// BM_PollWaiting/tcp_loopback.
const bool kRegistered = [] {
  for (const TransportRow& row : kTransports) {
    benchmark::RegisterBenchmark((std::string("BM_PollWaiting/") + row.name).c_str(),
                                 BM_PollWaiting, row.transport)
        ->Unit(benchmark::kMicrosecond);
    // With manual time only what is handed to SetIterationTime counts; BM_PollWaiting above keeps
    // the library's own timing.
    benchmark::RegisterBenchmark(
        (std::string("BM_PollCompletion/") + row.name).c_str(), BM_PollCompletion,
        row.transport)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace

// Resetting an empty slot does nothing, so this also holds for a run whose filter left a transport
// unused.
void stopProviderProcesses() {
  remoteSlot(Transport::kTcpLoopback).reset();
  remoteSlot(Transport::kUnixSocket).reset();
}
