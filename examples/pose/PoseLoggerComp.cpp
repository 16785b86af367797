// PoseLoggerComp: a manager process running one PoseLogger.
#include <rtm/Manager.h>

#include "PoseLogger.h"

void MyModuleInit(RTC::Manager* manager) {
  PoseLoggerInit(manager);
  RTC::RtcBase* comp = manager->createComponent("PoseLogger");
  if (comp == NULL) {
    std::cerr << "PoseLogger: the component could not be created" << std::endl;
    abort();
  }
}

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(MyModuleInit);
  manager->activateManager();
  manager->runManager();
  return 0;
}
