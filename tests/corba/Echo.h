// A component for the tests of connections between processes: on each
// execution it writes every value waiting on its inputs straight back out,
// TimedString from "str_in" to "str_out" and MultiCameraImages from "img_in"
// to "img_out". Its service port "svc" provides and requires a
// ServiceTest::StatusSource named "status" (the provider answers 7); each
// execution calls acknowledge on the provider its consumer is bound to.
#ifndef TESTS_CORBA_ECHO_H
#define TESTS_CORBA_ECHO_H

#include <unistd.h>

#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "ServiceTest.hh"
#include "StatusSourceImpl.h"

class Echo : public RTC::DataFlowComponentBase {
 public:
  explicit Echo(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager),
        m_strIn("str_in", m_str),
        m_strOut("str_out", m_str),
        m_imgIn("img_in", m_img),
        m_imgOut("img_out", m_img),
        m_svcPort("svc"),
        m_provider({7}) {}

  RTC::ReturnCode_t onInitialize() override {
    addInPort("str_in", m_strIn);
    addOutPort("str_out", m_strOut);
    addInPort("img_in", m_imgIn);
    addOutPort("img_out", m_imgOut);
    m_svcPort.registerProvider("status", "StatusSource", m_provider);
    m_svcPort.registerConsumer("status", "StatusSource", m_consumer);
    addPort(m_svcPort);
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    while (m_strIn.isNew()) {
      m_strIn.read();
      m_strOut.write();
    }
    while (m_imgIn.isNew()) {
      m_imgIn.read();
      m_imgOut.write();
    }
    // A bound consumer acknowledges the number of this process.
    if (!CORBA::is_nil(m_consumer._ptr())) {
      try {
        m_consumer->acknowledge(static_cast<CORBA::ULong>(::getpid()));
      } catch (const CORBA::Exception&) {
      }
    }
    return RTC::RTC_OK;
  }

  RTC::TimedString m_str;
  RTC::InPort<RTC::TimedString> m_strIn;
  RTC::OutPort<RTC::TimedString> m_strOut;
  RTC::MultiCameraImages m_img;
  RTC::InPort<RTC::MultiCameraImages> m_imgIn;
  RTC::OutPort<RTC::MultiCameraImages> m_imgOut;
  RTC::CorbaPort m_svcPort;
  StatusSourceImpl m_provider;
  RTC::CorbaConsumer<ServiceTest::StatusSource> m_consumer;
};

inline const char* kEchoProfile[] = {"implementation_id", "Echo", "type_name", "Echo",
                                     "description", "echo", "version", "1.0.0",
                                     "vendor", "tests", "category", "Test", ""};

inline void EchoInit(RTC::Manager* manager) {
  coil::Properties profile(kEchoProfile);
  manager->registerFactory(
      profile, [](RTC::Manager* m) -> RTC::RTObject_impl* { return new Echo(m); },
      [](RTC::RTObject_impl* c) { delete c; });
}

#endif
