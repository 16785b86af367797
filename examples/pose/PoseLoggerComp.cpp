// PoseLoggerComp: a manager process running one PoseLogger; prints the
// component's ports and their properties once it is made.
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>

#include "PoseLogger.h"

void MyModuleInit(RTC::Manager* manager) {
  PoseLoggerInit(manager);
  RTC::RtcBase* comp = manager->createComponent("PoseLogger");
  if (comp == NULL) {
    std::cerr << "PoseLogger: the component could not be created" << std::endl;
    abort();
  }
  // The component is its own CORBA object: its operations answer here too.
  RTC::ComponentProfile_var profile = comp->get_component_profile();
  std::cout << "PoseLogger: instance " << profile->instance_name << std::endl;
  RTC::PortServiceList_var ports = comp->get_ports();
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var port = ports[i]->get_port_profile();
    std::cout << "PoseLogger: port " << port->name << std::endl;
    NVUtil::dump(port->properties);
  }
}

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(MyModuleInit);
  manager->activateManager();
  manager->runManager();
  return 0;
}
