// What the test host asks of a probe component: one command, one line back.
#ifndef SERVICES_TEST_PROBE_H
#define SERVICES_TEST_PROBE_H

#include <string>

#include <coil/Properties.h>
#include <rtm/Manager.h>
#include <rtm/RTObject.h>

class Probe {
 public:
  virtual ~Probe() {}
  // Returns the answer to command, one line without its end of line.
  virtual std::string probe(const std::string& command) = 0;
};

namespace probe_detail {

template <class T>
RTC::RTObject_impl* create(RTC::Manager* mgr) {
  return new T(mgr);
}

inline void destroy(RTC::RTObject_impl* comp) { delete comp; }

}  // namespace probe_detail

// Registers the factory of probe component T under type, category "Probe",
// at most four instances.
template <class T>
void registerProbeType(RTC::Manager* mgr, const char* type) {
  const char* table[] = {"implementation_id", type, "type_name", type, "category", "Probe",
                         "activity_type", "PERIODIC", "max_instance", "4", "language", "C++", ""};
  coil::Properties profile(table);
  mgr->registerFactory(profile, probe_detail::create<T>, probe_detail::destroy);
}

#endif
