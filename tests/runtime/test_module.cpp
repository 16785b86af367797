// A loadable module: its entry point registers the factory "ModuleComp";
// another one throws.
#include <stdexcept>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

namespace {

RTC::RTObject_impl* create(RTC::Manager* manager) {
  return new RTC::DataFlowComponentBase(manager);
}

void destroy(RTC::RTObject_impl* comp) { delete comp; }

const char* kProfile[] = {"implementation_id", "ModuleComp", "type_name", "ModuleComp", ""};

}  // namespace

extern "C" void RuntimeTestModuleInit(RTC::Manager* manager) {
  coil::Properties profile(kProfile);
  manager->registerFactory(profile, create, destroy);
}

extern "C" void RuntimeTestModuleThrowingInit(RTC::Manager*) {
  throw std::runtime_error("refused");
}
