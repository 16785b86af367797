// A manager process for the network tests: its configuration comes from the
// command line (precreate Node to get components); "ready" is written once
// activateManager has returned, then it runs until SIGTERM, or until its
// last component has exited. Each request to activate, deactivate or reset a
// component that its context has taken writes "request <instance> <STATE>"
// (the state it was taken in), so that a test ticking the context knows
// that the next tick carries the request out.
#include <iostream>
#include <mutex>

#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include "Node.h"

namespace {

void reportRequests(RTC::Manager& manager) {
  static std::mutex output;
  for (RTC::RTObject_impl* comp : manager.getComponents()) {
    RTC::ExecutionContextBase* ec = comp->getExecutionContextBase(0);
    if (ec == nullptr) {
      continue;
    }
    ec->setRequestHook([ec](RTC::RTObject_impl* requested) {
      std::lock_guard<std::mutex> lock(output);
      std::cout << "request " << requested->getInstanceName() << " "
                << RTC::toString(ec->get_component_state(requested)) << std::endl;
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(NodeInit);
  if (!manager->activateManager()) {
    return 1;
  }
  reportRequests(*manager);
  std::cout << "ready" << std::endl;
  manager->runManager();
  return 0;
}
