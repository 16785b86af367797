// A small component for the tests of the CORBA face: a data output and input
// of RTC::TimedString, and a service port that both provides and requires a
// ServiceTest::StatusSource named "status". It counts its executions; with
// the property fail_at = N its N-th onExecute fails.
#ifndef TESTS_CORBA_NODE_H
#define TESTS_CORBA_NODE_H

#include <atomic>
#include <cstdlib>

#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include "ServiceTest.hh"
#include "StatusSourceImpl.h"

class Node : public RTC::DataFlowComponentBase {
 public:
  explicit Node(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager),
        m_outOut("out", m_out),
        m_inIn("in", m_in),
        m_svcPort("svc"),
        m_provider({7}) {}

  RTC::ReturnCode_t onInitialize() override {
    addOutPort("out", m_outOut);
    addInPort("in", m_inIn);
    m_svcPort.registerProvider("status", "StatusSource", m_provider);
    m_svcPort.registerConsumer("status", "StatusSource", m_consumer);
    addPort(m_svcPort);
    m_failAt = std::atoi(getProperties().getProperty("fail_at", "0").c_str());
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    return ++executions == m_failAt ? RTC::RTC_ERROR : RTC::RTC_OK;
  }

  RTC::TimedString m_out;
  RTC::OutPort<RTC::TimedString> m_outOut;
  RTC::TimedString m_in;
  RTC::InPort<RTC::TimedString> m_inIn;
  RTC::CorbaPort m_svcPort;
  StatusSourceImpl m_provider;
  RTC::CorbaConsumer<ServiceTest::StatusSource> m_consumer;
  std::atomic<int> executions{0};

 private:
  int m_failAt = 0;
};

inline const char* kNodeProfile[] = {"implementation_id", "Node", "type_name", "Node",
                                     "description", "test node", "version", "1.0.0",
                                     "vendor", "tests", "category", "Test", ""};

inline void NodeInit(RTC::Manager* manager) {
  coil::Properties profile(kNodeProfile);
  manager->registerFactory(
      profile, [](RTC::Manager* m) -> RTC::RTObject_impl* { return new Node(m); },
      [](RTC::RTObject_impl* c) { delete c; });
}

#endif
