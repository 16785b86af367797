// A bare manager process, as OpenRTM-aist's rtcd is: everything it hosts
// comes from its configuration (modules to load, components to create). The
// distributed demo runs the source and the provider in two of these.
#include <rtm/Manager.h>

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  if (!manager->activateManager()) {
    return 1;
  }
  manager->runManager();
  return 0;
}
