// A manager process for the network tests: its configuration comes from the
// command line (precreate Node to get components); "ready" is written once
// activateManager has returned, then it runs until SIGTERM, or until its
// last component has exited.
#include <iostream>

#include <rtm/Manager.h>

#include "Node.h"

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(NodeInit);
  if (!manager->activateManager()) {
    return 1;
  }
  std::cout << "ready" << std::endl;
  manager->runManager();
  return 0;
}
