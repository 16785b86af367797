// An example system on the bundled runtime: a sender component feeds a
// receiver component through data ports; the receiver fails on a bad value,
// goes to ERROR and comes back through reset.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <rtm/idl/BasicDataTypeSkel.h>

namespace {

// Sends the next text of its script on "out" in each onExecute.
class Sender : public RTC::DataFlowComponentBase {
 public:
  // The port is bound to m_out, so write() sends whatever that member holds at the time. m_out is
  // declared before m_outOut and so is constructed before the port that refers to it.
  explicit Sender(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_outOut("out", m_out) {}
  RTC::ReturnCode_t onInitialize() override {
    addOutPort("out", m_outOut);
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    // Past the end of the script, and with an empty one, a tick sends nothing and still succeeds.
    // m_next is not reset, so a text goes out once.
    if (m_next < script.size()) {
      // Assigning a const char* makes the CORBA string member take a copy, so the script keeps its
      // own text.
      m_out.data = script[m_next++].c_str();
      m_outOut.write();
    }
    return RTC::RTC_OK;
  }
  std::vector<std::string> script;

 private:
  std::size_t m_next = 0;
  RTC::TimedString m_out;
  RTC::OutPort<RTC::TimedString> m_outOut;
};

// Keeps every text it reads on "in"; the text "bad" is a fault.
class Receiver : public RTC::DataFlowComponentBase {
 public:
  explicit Receiver(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_inIn("in", m_in) {}
  RTC::ReturnCode_t onInitialize() override {
    addInPort("in", m_inIn);
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    // Without this check a tick with no fresh text would append the previous one again.
    if (!m_inIn.isNew()) {
      return RTC::RTC_OK;
    }
    m_inIn.read();
    received.push_back(static_cast<const char*>(m_in.data));
    // The text is stored before it is judged, so "bad" itself appears in received ahead of
    // "(aborting)".
    return received.back() == "bad" ? RTC::RTC_ERROR : RTC::RTC_OK;
  }
  RTC::ReturnCode_t onAborting(RTC::UniqueId) override {
    received.push_back("(aborting)");
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onReset(RTC::UniqueId) override {
    received.push_back("(reset)");
    return RTC::RTC_OK;
  }
  std::vector<std::string> received;

 private:
  RTC::TimedString m_in;
  RTC::InPort<RTC::TimedString> m_inIn;
};

// Gives registerFactory a plain function for each component type; T needs a constructor taking the
// manager. The new here is paired with the delete in destroy.
template <class T>
RTC::RTObject_impl* create(RTC::Manager* manager) {
  return new T(manager);
}

void destroy(RTC::RTObject_impl* comp) { delete comp; }

const char* kSenderProfile[] = {"implementation_id", "Sender", "type_name", "Sender", ""};
const char* kReceiverProfile[] = {"implementation_id", "Receiver", "type_name", "Receiver", ""};

TEST(ExampleSystem, DataFlowsErrorIsEnteredAndLeftThroughReset) {
  char arg0[] = "example";
  char arg1[] = "-o";
  // With an externally triggered context the components run only when the test calls tick(), which
  // makes the steps below countable.
  char arg2[] = "exec_cxt.periodic.type:SynchExtTriggerEC";
  char arg3[] = "-o";
  char arg4[] = "naming.enable:NO";
  char* argv[] = {arg0, arg1, arg2, arg3, arg4, nullptr};
  RTC::Manager* mgr = RTC::Manager::init(5, argv);
  ASSERT_TRUE(mgr->activateManager());
  coil::Properties senderProfile(kSenderProfile);
  coil::Properties receiverProfile(kReceiverProfile);
  ASSERT_TRUE(mgr->registerFactory(senderProfile, create<Sender>, destroy));
  ASSERT_TRUE(mgr->registerFactory(receiverProfile, create<Receiver>, destroy));
  auto* sender = dynamic_cast<Sender*>(mgr->createComponent("Sender"));
  auto* receiver = dynamic_cast<Receiver*>(mgr->createComponent("Receiver"));
  ASSERT_NE(sender, nullptr);
  ASSERT_NE(receiver, nullptr);
  sender->script = {"a", "b", "bad", "c"};
  ASSERT_TRUE(RTC::connectPorts(*sender->findPort("out"), *receiver->findPort("in")));

  RTC::ExecutionContextBase* sendEc = sender->getExecutionContextBase(0);
  RTC::ExecutionContextBase* recvEc = receiver->getExecutionContextBase(0);
  // The sender goes first, so a text it writes can be read by the receiver within the same cycle.
  auto cycle = [&] {
    sendEc->tick();
    recvEc->tick();
  };
  sendEc->activate_component(sender);
  recvEc->activate_component(receiver);
  cycle();  // both activated
  cycle();  // "a"
  cycle();  // "b"
  cycle();  // "bad": the fault
  EXPECT_EQ(recvEc->get_component_state(receiver), RTC::ACTIVE_STATE);
  // The receiver spends this tick on the transition and does not call onExecute, so "c" stays
  // unread in its port.
  cycle();  // "c" buffered; the receiver aborts
  EXPECT_EQ(recvEc->get_component_state(receiver), RTC::ERROR_STATE);
  EXPECT_EQ(receiver->received, (std::vector<std::string>{"a", "b", "bad", "(aborting)"}));

  ASSERT_EQ(recvEc->reset_component(receiver), RTC::RTC_OK);
  cycle();
  EXPECT_EQ(recvEc->get_component_state(receiver), RTC::INACTIVE_STATE);
  ASSERT_EQ(recvEc->activate_component(receiver), RTC::RTC_OK);
  // The first cycle only activates; the second runs onExecute, which finds the "c" left from
  // before the reset. The sender's script is used up by now.
  cycle();
  cycle();
  EXPECT_EQ(receiver->received,
            (std::vector<std::string>{"a", "b", "bad", "(aborting)", "(reset)", "c"}));
  mgr->shutdown();
}

}  // namespace
