// Process entry of rtc_3DQuorvexControlComp: starts the manager with the
// command line as given, has it register the factory and create the one
// instance while it activates, then runs it until it shuts down.
#include "rtc_3DQuorvexControl.h"

#include "ManagerEnd.h"

#include <cstdlib>
#include <iostream>

namespace {

// Aborts the process when the instance cannot be created: the executable has
// no use without it, and the run loop is never entered.
void moduleInit(RTC::Manager* manager) {
  rtc_3DQuorvexControlInit(manager);
  RTC::RTObject_impl* comp = manager->createComponent("rtc_3DQuorvexControl");
  if (comp == nullptr) {
    std::cerr << "Component create failed." << std::endl;
    std::abort();
  }
}

}  // namespace

// A manager that cannot be activated (its ORB did not start) hosts nothing:
// the process ends with a failing status instead of running idle, the
// manager ended as ManagerEnd.h says.
int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(moduleInit);
  if (!manager->activateManager()) {
    std::cerr << "rtc_3DQuorvexControlComp: the manager could not be activated; exiting"
              << std::endl;
    manager->runManager(true);
    endManager(*manager);
    return EXIT_FAILURE;
  }
  manager->runManager(false);
  return 0;
}
