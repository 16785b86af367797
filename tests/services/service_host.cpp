// Test host: a manager assembled from its command line and rtc.conf, driven
// by commands on standard input, one answer line each on standard output.
//
//   list              -> "components <instance>:<STATE> ..." in creation order
//   tick              -> "ticked" after one tick of every component's context
//   <instance> <cmd>  -> the probe component's answer to <cmd>
//   quit (or EOF)     -> shuts the manager down and exits 0
//
// "ready" is written once activateManager has returned; the host exits 1
// when it refuses.
#include <iostream>
#include <string>
#include <vector>

#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include "Probe.h"

namespace {

std::string answer(RTC::Manager& mgr, const std::string& line) {
  std::vector<RTC::RTObject_impl*> comps = mgr.getComponents();
  if (line == "list") {
    std::string out = "components";
    for (RTC::RTObject_impl* comp : comps) {
      RTC::ExecutionContextBase* ec = comp->getExecutionContextBase(0);
      out += std::string(" ") + comp->getInstanceName() + ":" +
             (ec == nullptr ? "NOCONTEXT" : RTC::toString(ec->get_component_state(comp)));
    }
    return out;
  }
  if (line == "tick") {
    for (RTC::RTObject_impl* comp : comps) {
      if (RTC::ExecutionContextBase* ec = comp->getExecutionContextBase(0)) {
        ec->tick();
      }
    }
    return "ticked";
  }
  std::size_t space = line.find(' ');
  std::string instance = line.substr(0, space);
  RTC::RTObject_impl* comp = mgr.getComponent(instance.c_str());
  Probe* probe = dynamic_cast<Probe*>(comp);
  if (probe == nullptr || space == std::string::npos) {
    return "no probe " + instance;
  }
  return probe->probe(line.substr(space + 1));
}

}  // namespace

int main(int argc, char** argv) {
  RTC::Manager* mgr = RTC::Manager::init(argc, argv);
  if (!mgr->activateManager()) {
    return 1;
  }
  mgr->runManager(true);
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    std::cout << answer(*mgr, line) << std::endl;
  }
  mgr->shutdown();
  return 0;
}
