// Test module FailingProbe.so: a component each of whose executions fails,
// so that its context takes it into the Error state; its reset succeeds.
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include "Probe.h"

namespace {

class FailingProbe : public RTC::DataFlowComponentBase {
 public:
  explicit FailingProbe(RTC::Manager* mgr) : RTC::DataFlowComponentBase(mgr) {}

  RTC::ReturnCode_t onExecute(RTC::UniqueId) override { return RTC::RTC_ERROR; }
};

}  // namespace

extern "C" void FailingProbeInit(RTC::Manager* mgr) {
  registerProbeType<FailingProbe>(mgr, "FailingProbe");
}
