// PoseSourceComp: a manager process running one PoseSource.
#include <rtm/Manager.h>

#include "PoseSource.h"

void MyModuleInit(RTC::Manager* manager) {
  // The factory must be registered first, since createComponent finds it by name.
  PoseSourceInit(manager);
  RTC::RtcBase* comp = manager->createComponent("PoseSource");
  if (comp == NULL) {
    std::cerr << "PoseSource: the component could not be created" << std::endl;
    abort();
  }
}

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  // Set before activateManager, which calls it; runManager then blocks for as long as the manager
  // runs.
  manager->setModuleInitProc(MyModuleInit);
  manager->activateManager();
  manager->runManager();
  return 0;
}
