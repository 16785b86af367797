// TunerComp: a manager process running one Tuner.
#include <rtm/Manager.h>

#include "Tuner.h"

void MyModuleInit(RTC::Manager* manager) {
  // Makes the name "Tuner" known to the manager; creating it before this would yield NULL.
  TunerInit(manager);
  RTC::RtcBase* comp = manager->createComponent("Tuner");
  if (comp == NULL) {
    std::cerr << "Tuner: the component could not be created" << std::endl;
    abort();
  }
}

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  // activateManager runs this procedure, so it has to be in place by then.
  manager->setModuleInitProc(MyModuleInit);
  manager->activateManager();
  manager->runManager();
  return 0;
}
