// Test module TunedProbe.so: a component with configuration parameters in
// two sets, written as for OpenRTM-aist 1.1; it tells the host the values
// its variables hold.
#include <sstream>
#include <string>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include "Probe.h"

namespace {

const char* kTunedProbeSpec[] = {
    "implementation_id",  "TunedProbe",
    "type_name",          "TunedProbe",
    "category",           "Probe",
    "conf.default.gain",  "1",
    "conf.default.label", "left",
    "conf.fast.gain",     "3",
    "",
};

class TunedProbe : public RTC::DataFlowComponentBase, public Probe {
 public:
  explicit TunedProbe(RTC::Manager* mgr) : RTC::DataFlowComponentBase(mgr) {}

  RTC::ReturnCode_t onInitialize() override {
    bindParameter("gain", m_gain, "0");
    bindParameter("label", m_label, "none");
    return RTC::RTC_OK;
  }

  // "values" -> "gain=<gain> label=<label>"
  std::string probe(const std::string& command) override {
    if (command != "values") {
      return "unknown command " + command;
    }
    std::ostringstream out;
    out << "gain=" << m_gain << " label=" << m_label;
    return out.str();
  }

 private:
  double m_gain = -1;
  std::string m_label;
};

RTC::RTObject_impl* create(RTC::Manager* mgr) { return new TunedProbe(mgr); }
void destroy(RTC::RTObject_impl* comp) { delete comp; }

}  // namespace

extern "C" void TunedProbeInit(RTC::Manager* mgr) {
  coil::Properties profile(kTunedProbeSpec);
  mgr->registerFactory(profile, create, destroy);
}
