// A manager process for the tests of connections between processes: it
// creates Echo0 (configuration from the command line), writes
// "ready <reference of Echo0>" and runs until SIGTERM.
#include <iostream>

#include <rtm/Manager.h>

#include "Echo.h"

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(EchoInit);
  if (!manager->activateManager()) {
    return 1;
  }
  RTC::RTObject_impl* echo = manager->createComponent("Echo");
  if (echo == nullptr) {
    return 1;
  }
  RTC::RTObject_var ref = echo->getObjRef();
  CORBA::String_var ior = manager->getORB()->object_to_string(ref.in());
  std::cout << "ready " << ior.in() << std::endl;
  manager->runManager();
  return 0;
}
