// A process hosting one active component, printing each callback on
// standard output. Its first argument is "normal", "hang" to block in
// onFinalize, "terminate" to ask the run loop of a non-blocking
// runManager for a shutdown and shut down from main at once, or "exit" to
// return from main after a non-blocking runManager, without a shutdown; the
// rest goes to the manager.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>

namespace {

bool g_hang = false;

void say(const char* line) { std::cout << line << std::endl; }

class Child : public RTC::DataFlowComponentBase {
 public:
  explicit Child(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
  RTC::ReturnCode_t onInitialize() override {
    say("onInitialize");
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onStartup(RTC::UniqueId) override {
    say("onStartup");
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onActivated(RTC::UniqueId) override {
    say("onActivated");
    say("running");
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId) override {
    say("onDeactivated");
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onShutdown(RTC::UniqueId) override {
    say("onShutdown");
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onFinalize() override {
    say("onFinalize");
    if (g_hang) {
      say("finalizing");
      for (;;) {
        ::pause();
      }
    }
    return RTC::RTC_OK;
  }
};

RTC::RTObject_impl* create(RTC::Manager* manager) { return new Child(manager); }

void destroy(RTC::RTObject_impl* comp) {
  delete comp;
  say("deleted");
}

const char* kProfile[] = {"implementation_id", "Child", "type_name", "Child", ""};

void moduleInit(RTC::Manager* manager) {
  coil::Properties profile(kProfile);
  manager->registerFactory(profile, create, destroy);
  RTC::RTObject_impl* comp = manager->createComponent("Child");
  if (comp == nullptr) {
    say("create failed");
    return;
  }
  comp->getExecutionContextBase(0)->activate_component(comp);
}

}  // namespace

int main(int argc, char** argv) {
  g_hang = argc > 1 && std::strcmp(argv[1], "hang") == 0;
  bool terminate = argc > 1 && std::strcmp(argv[1], "terminate") == 0;
  bool exit = argc > 1 && std::strcmp(argv[1], "exit") == 0;
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) {
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);
  RTC::Manager* manager = RTC::Manager::init(static_cast<int>(args.size() - 1), args.data());
  manager->setModuleInitProc(moduleInit);
  manager->activateManager();
  if (terminate) {
    manager->runManager(true);
    manager->terminate();
    manager->shutdown();
    say("shutdown returned");
    return 0;
  }
  if (exit) {
    manager->runManager(true);
    say("main returns");
    return 0;
  }
  manager->runManager(false);
  say("runManager returned");
  return 0;
}
