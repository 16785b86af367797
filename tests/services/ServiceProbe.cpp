// Test module ServiceProbe.so: a component with a consumer of
// ServiceTest::StatusSource and one that provides it, both on a service port
// named "status" with the interface instance name "source".
//
//   ProbeConsumer: "call" -> "nil" | "nonexistent" | "status <word> pid <pid>"
//                            | "exception <name>"
//                  "ack"  -> "acked" | "exception <name>"
//                  "retire" -> "retired" | "exception <name>"
//   ProbeProvider: "acks" -> "acks <count>"
#include <string>

#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include "Probe.h"
#include "ServiceTest.hh"
#include "StatusSourceImpl.h"

namespace {

const char kTypeName[] = "ServiceTest::StatusSource";

class ProbeConsumer : public RTC::DataFlowComponentBase, public Probe {
 public:
  explicit ProbeConsumer(RTC::Manager* mgr)
      : RTC::DataFlowComponentBase(mgr), m_statusPort("status") {}

  RTC::ReturnCode_t onInitialize() override {
    m_statusPort.registerConsumer("source", kTypeName, m_source);
    addPort(m_statusPort);
    return RTC::RTC_OK;
  }

  // Runs on the host's main thread, not in a callback. A connection made
  // from another process binds the consumer on an ORB thread before the
  // command comes; the port's lock, which every change of its consumers
  // holds, orders this thread's use of the consumer after that change.
  std::string probe(const std::string& command) override {
    m_statusPort.interfaces();
    try {
      if (command == "call") {
        if (CORBA::is_nil(m_source._ptr())) {
          return "nil";
        }
        if (m_source->_non_existent()) {
          return "nonexistent";
        }
        CORBA::ULong word = m_source->nextStatus();
        CORBA::Long pid = m_source->serverPid();
        return "status " + std::to_string(word) + " pid " + std::to_string(pid);
      }
      if (command == "ack") {
        m_source->acknowledge(0);
        return "acked";
      }
      if (command == "retire") {
        m_source->retire();
        return "retired";
      }
    } catch (const CORBA::SystemException& e) {
      return std::string("exception ") + e._name();
    }
    return "unknown command";
  }

 private:
  RTC::CorbaPort m_statusPort;
  RTC::CorbaConsumer<ServiceTest::StatusSource> m_source;
};

class ProbeProvider : public RTC::DataFlowComponentBase, public Probe {
 public:
  explicit ProbeProvider(RTC::Manager* mgr)
      : RTC::DataFlowComponentBase(mgr), m_source({7, 8, 9}), m_statusPort("status") {}

  RTC::ReturnCode_t onInitialize() override {
    m_statusPort.registerProvider("source", kTypeName, m_source);
    addPort(m_statusPort);
    return RTC::RTC_OK;
  }

  std::string probe(const std::string& command) override {
    if (command == "acks") {
      return "acks " + std::to_string(m_source.acknowledgements());
    }
    return "unknown command";
  }

 private:
  // Declared before the port: the port deactivates the servant when it goes.
  StatusSourceImpl m_source;
  RTC::CorbaPort m_statusPort;
};

}  // namespace

extern "C" void ServiceProbeInit(RTC::Manager* mgr) {
  registerProbeType<ProbeConsumer>(mgr, "ProbeConsumer");
  registerProbeType<ProbeProvider>(mgr, "ProbeProvider");
}
