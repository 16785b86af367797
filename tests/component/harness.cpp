/*
 * Gives component tests one lazily started manager, probes created through it, and captured
 * standard streams. The first call of manager() starts the runtime and registers both factories;
 * createProbe and deleteComponent go through that same instance, and a global test environment
 * shuts it down at the end.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <coil/Properties.h>

namespace quorvex_test {
namespace {

// Key and value alternate; max_instance lets up to 16 probes exist at once.
const char* probeProfile[] = {
    "implementation_id", kProbeId,
    "type_name",         kProbeId,
    "activity_type",     "PERIODIC",
    "kind",              "DataFlowComponent",
    "max_instance",      "16",
    "language",          "C++",
    "",
};

RTC::RTObject_impl* newProbe(RTC::Manager* manager) {
  return new ControlProbe(manager);
}

void deleteProbe(RTC::RTObject_impl* comp) { delete comp; }

// Text after the last newline counts as a line too: "a\nb" gives a and b, and an empty stream
// gives no lines.
std::vector<std::string> splitLines(std::ostringstream& stream) {
  std::vector<std::string> lines;
  std::istringstream in(stream.str());
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  stream.str("");
  return lines;
}

RTC::Manager* startedManager = nullptr;

// Shuts the manager down after the last test, before static destruction.
class ManagerShutdown : public ::testing::Environment {
 public:
  // The pointer stays null when no test asked for the manager, and then there is nothing to shut
  // down.
  void TearDown() override {
    if (startedManager != nullptr) {
      startedManager->shutdown();
    }
  }
};

::testing::Environment* const shutdownAtEnd =
    ::testing::AddGlobalTestEnvironment(new ManagerShutdown);

}  // namespace

RTC::Manager& manager() {
  if (startedManager == nullptr) {
    static char arg0[] = "component_tests";
    static char opt[] = "-o";
    static char ec[] = "exec_cxt.periodic.type:SynchExtTriggerEC";
    static char opt2[] = "-o";
    static char naming[] = "naming.enable:NO";
    static char* argv[] = {arg0, opt, ec, opt2, naming, nullptr};
    // The count 5 covers the program name and two option pairs, not the closing nullptr.
    RTC::Manager* m = RTC::Manager::init(5, argv);
    m->activateManager();
    rtc_3DQuorvexControlInit(m);
    coil::Properties profile(probeProfile);
    m->registerFactory(profile, newProbe, deleteProbe);
    // True makes the call return instead of blocking the test thread in the manager's loop.
    m->runManager(true);
    startedManager = m;
  }
  return *startedManager;
}

ControlProbe* createProbe() {
  // The result is null if creation fails or yields another type, so callers must check it.
  return dynamic_cast<ControlProbe*>(manager().createComponent(kProbeId));
}

void deleteComponent(RTC::RTObject_impl* comp) {
  manager().deleteComponent(comp->getInstanceName());
}

RTC::ExecutionContextBase& contextOf(RTC::RTObject_impl& comp) {
  return *comp.getExecutionContextBase(0);
}

StreamCapture::StreamCapture()
    : m_oldOut(std::cout.rdbuf(m_out.rdbuf())),
      m_oldErr(std::cerr.rdbuf(m_err.rdbuf())) {}

StreamCapture::~StreamCapture() {
  std::cout.rdbuf(m_oldOut);
  std::cerr.rdbuf(m_oldErr);
}

std::vector<std::string> StreamCapture::takeOut() { return splitLines(m_out); }

std::vector<std::string> StreamCapture::takeErr() { return splitLines(m_err); }

}  // namespace quorvex_test
