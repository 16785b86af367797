// A bare manager process, as OpenRTM-aist's component daemon rtcd is: it
// links the middleware only, and the modules it loads must bring everything
// else they use. It assembles a system from its command line, writes one
// line naming each component created, shuts down, and exits 0 when at least
// one component was created.
#include <iostream>
#include <vector>

#include <rtm/Manager.h>
#include <rtm/RTObject.h>

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  if (!manager->activateManager()) {
    manager->shutdown();
    return 1;
  }
  std::vector<RTC::RTObject_impl*> components = manager->getComponents();
  for (RTC::RTObject_impl* component : components) {
    std::cout << "created " << component->getInstanceName() << std::endl;
  }
  manager->shutdown();
  return components.empty() ? 1 : 0;
}
