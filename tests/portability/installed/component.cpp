// A data-flow component as a user writes it against the OpenRTM-aist 1.1
// headers. Built, it shows that the package's include folders are searched
// (rtm/idl/... and the generated headers) and are system folders (the noisy
// header below warns at the project's level), and that the package's
// -std=gnu++11 does not override the component's standard; run, that its
// libraries are found and its manager ends through the calls its version
// has (rtm/config_rtc.h).
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <coil/Properties.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include <noisy_middleware_header.h>

#include "ManagerEnd.h"

static_assert(__cplusplus >= 201402L, "the component's standard was overridden");

namespace {

class Relay : public RTC::DataFlowComponentBase {
 public:
  explicit Relay(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager),
        m_inIn("in", m_in),
        m_outOut("out", m_out),
        m_servicePort("service") {}

  RTC::ReturnCode_t onInitialize() override {
    addInPort("in", m_inIn);
    addOutPort("out", m_outOut);
    addPort(m_servicePort);
    return RTC::RTC_OK;
  }

  RTC::ReturnCode_t onExecute(RTC::UniqueId /*ec_id*/) override {
    if (m_inIn.isNew()) {
      m_inIn.read();
      m_out.data = m_in.data;
      m_outOut.write();
    }
    return RTC::RTC_OK;
  }

 private:
  RTC::TimedString m_in;
  RTC::InPort<RTC::TimedString> m_inIn;
  RTC::TimedString m_out;
  RTC::OutPort<RTC::TimedString> m_outOut;
  RTC::CorbaPort m_servicePort;
};

}  // namespace

extern "C" void RelayInit(RTC::Manager* manager) {
  static const char* profile[] = {"implementation_id", "Relay", "type_name", "Relay", ""};
  coil::Properties props(profile);
  manager->registerFactory(
      props, [](RTC::Manager* m) -> RTC::RTObject_impl* { return new Relay(m); },
      [](RTC::RTObject_impl* rtc) { delete rtc; });
}

// Starts the manager from the command line, creates one Relay and ends the
// manager; 0 when the Relay was created.
int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  manager->setModuleInitProc(RelayInit);
  if (!manager->activateManager()) {
    return 1;
  }
  const bool created = manager->createComponent("Relay") != nullptr;
  manager->runManager(true);
  endManager(*manager);
  return created ? 0 : 1;
}
