// The benchmark suite of rtc_3DQuorvexControl. Full run:
//   build/bench/quorvex_bench
// A measurement that needs a fresh process runs this executable again with
// --quorvex_child=NAME.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "BenchProcess.h"
#include "BenchSystem.h"

namespace {

constexpr const char* kChildFlag = "--quorvex_child=";

struct Child {
  const char* name;
  int (*run)();
};

// clang-format off
constexpr Child kChildren[] = {
    // name        entry
    {"periodic",   periodicChild},
    {"flood",      floodChild},
    {"requests",   requestsChild},
};
// clang-format on
static_assert(sizeof(kChildren) / sizeof(kChildren[0]) == 3, "three children");

// Matches by prefix: "--quorvex_requests=500" against "--quorvex_requests=" puts "500" in value.
// Without a match, value keeps its content; a flag with nothing after the equals sign gives an
// empty value.
bool takeValue(const char* arg, const char* flag, std::string& value) {
  const std::size_t n = std::strlen(flag);
  if (std::strncmp(arg, flag, n) != 0) {
    return false;
  }
  value = arg + n;
  return true;
}

// Removes the --quorvex_ flags from argv; returns the child name, if any.
std::string takeOptions(int& argc, char** argv) {
  BenchOptions& options = benchOptions();
  std::string child;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (takeValue(argv[i], "--quorvex_periodic_seconds=", value)) {
      options.periodicSeconds = std::atof(value.c_str());
    } else if (takeValue(argv[i], "--quorvex_requests=", value)) {
      options.requests = std::atol(value.c_str());
    } else if (takeValue(argv[i], "--quorvex_flood_rounds=", value)) {
      options.floodRounds = std::atol(value.c_str());
    } else if (takeValue(argv[i], kChildFlag, value)) {
      child = value;
    } else {
      // kept never passes i, so the array is compacted in place without overwriting an argument
      // still to be read.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return child;
}

}  // namespace

BenchOptions& benchOptions() {
  static BenchOptions options;
  return options;
}

// Members are initialised in declaration order, so m_null has to be declared before the two saved
// buffers. Only std::cout and std::cerr are redirected; reportFigure writes through std::printf,
// so a child's figures still reach its parent.
SilenceComponent::SilenceComponent()
    : m_null("/dev/null"), m_out(std::cout.rdbuf(m_null.rdbuf())),
      m_err(std::cerr.rdbuf(m_null.rdbuf())) {}

// This body runs before m_null is destroyed, so the streams never point at a buffer that is gone.
SilenceComponent::~SilenceComponent() {
  std::cout.rdbuf(m_out);
  std::cerr.rdbuf(m_err);
}

void reportFigure(const char* key, double value) {
  std::printf("%s %.9g\n", key, value);
  std::fflush(stdout);
}

std::string runChild(const std::string& name, ChildFigures& figures) {
  const BenchOptions& options = benchOptions();
  // The settings are passed on explicitly, since the child is a new process and would otherwise
  // start from the BenchOptions defaults.
  std::vector<std::string> argv = {
      executablePath(),
      kChildFlag + name,
      "--quorvex_periodic_seconds=" + std::to_string(options.periodicSeconds),
      "--quorvex_requests=" + std::to_string(options.requests),
      "--quorvex_flood_rounds=" + std::to_string(options.floodRounds)};
  // Generous: the longest child, 10,000 requests, takes well under a minute.
  const std::chrono::milliseconds limit(600000);
  BenchProcess process(argv);
  std::string line;
  while (process.readLine(line, limit)) {
    std::istringstream in(line);
    std::string key;
    double value = 0;
    // Lines that do not start with a key and a number are skipped; a repeated key keeps its last
    // value.
    if (in >> key >> value) {
      figures[key] = value;
    }
  }
  long max_rss_kib = 0;
  if (!process.finish(BenchProcess::kStopWait, max_rss_kib)) {
    return "the " + name + " child failed";
  }
  figures["max_rss_kib"] = static_cast<double>(max_rss_kib);
  return "";
}

int main(int argc, char** argv) {
  // Has to come before the library sees argv, because ReportUnrecognizedArguments would reject the
  // --quorvex_ flags. A child returns before Initialize and so runs no registered benchmark.
  const std::string child = takeOptions(argc, argv);
  if (!child.empty()) {
    for (const Child& c : kChildren) {
      if (child == c.name) {
        return c.run();
      }
    }
    std::fprintf(stderr, "quorvex_bench: no child named %s\n", child.c_str());
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The helper processes go before the triggered system is shut down, so the object references
  // held in the peer slots are released first.
  stopProviderProcesses();
  stopTransportPeers();
  {
    SilenceComponent quiet;
    BenchSystem::shutdownTriggered();
  }
  return 0;
}
