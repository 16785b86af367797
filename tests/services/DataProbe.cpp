// Test module DataProbe.so: a sender with an OutPort "out" and a receiver
// with an InPort "in", both of RTC::TimedString.
//
//   ProbeSender:   "send <text>" -> "sent" | "refused"
//   ProbeReceiver: "read"        -> "read <text>" | "none"
#include <string>

#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include "Probe.h"

namespace {

// Turns one-line text commands into data port traffic: one component writes the text after "send "
// to its OutPort, the other reads its InPort and answers with what came. Each port is built on a
// data member of its component, so a probe call sets that member before write or looks at it after
// read.
class ProbeSender : public RTC::DataFlowComponentBase, public Probe {
 public:
  explicit ProbeSender(RTC::Manager* mgr)
      : RTC::DataFlowComponentBase(mgr), m_outOut("out", m_out) {}

  RTC::ReturnCode_t onInitialize() override {
    addOutPort("out", m_outOut);
    return RTC::RTC_OK;
  }

  std::string probe(const std::string& command) override {
    const std::string verb = "send ";
    if (command.compare(0, verb.size(), verb) != 0) {
      return "unknown command";
    }
    // The string member copies the characters, as the CORBA mapping does for a const char pointer,
    // so the temporary from substr may go when the statement ends. "send " with nothing after it
    // sends an empty text.
    m_out.data = command.substr(verb.size()).c_str();
    return m_outOut.write() ? "sent" : "refused";
  }

 private:
  RTC::TimedString m_out;
  RTC::OutPort<RTC::TimedString> m_outOut;
};

class ProbeReceiver : public RTC::DataFlowComponentBase, public Probe {
 public:
  explicit ProbeReceiver(RTC::Manager* mgr)
      : RTC::DataFlowComponentBase(mgr), m_inIn("in", m_in) {}

  RTC::ReturnCode_t onInitialize() override {
    addInPort("in", m_inIn);
    return RTC::RTC_OK;
  }

  std::string probe(const std::string& command) override {
    if (command != "read") {
      return "unknown command";
    }
    // read must come first: it fills m_in, and its result picks the answer.
    return m_inIn.read() ? std::string("read ") + m_in.data.in() : std::string("none");
  }

 private:
  RTC::TimedString m_in;
  RTC::InPort<RTC::TimedString> m_inIn;
};

}  // namespace

extern "C" void DataProbeInit(RTC::Manager* mgr) {
  registerProbeType<ProbeSender>(mgr, "ProbeSender");
  registerProbeType<ProbeReceiver>(mgr, "ProbeReceiver");
}
