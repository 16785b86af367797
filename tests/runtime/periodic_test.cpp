// The periodic context on its own thread: requests that wait for their
// transition, faults that leave the thread running. No timing is asserted.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <rtm/PeriodicExecutionContext.h>

#include "Recorder.h"

namespace {

using rtm_test::Fault;
using rtm_test::Journal;
using rtm_test::Recorder;

TEST(PeriodicContext, DeactivateAndResetReturnOnceCarriedOut) {
  Journal journal;
  Recorder comp(nullptr, journal);
  RTC::PeriodicExecutionContext& ec = rtm_test::own(comp, new RTC::PeriodicExecutionContext(500.0));
  ASSERT_EQ(ec.start(), RTC::RTC_OK);
  ASSERT_EQ(ec.activate_component(&comp), RTC::RTC_OK);
  ASSERT_TRUE(journal.waitFor("onExecute", 3));

  ASSERT_EQ(ec.deactivate_component(&comp), RTC::RTC_OK);
  EXPECT_EQ(ec.get_component_state(&comp), RTC::INACTIVE_STATE);
  EXPECT_EQ(journal.count("onDeactivated"), 1u);

  ASSERT_EQ(ec.activate_component(&comp), RTC::RTC_OK);
  ASSERT_TRUE(journal.waitFor("onActivated", 2));
  comp.arm("onExecute", Fault::ThrowStd);
  // The thread survives the exception and goes on ticking in ERROR.
  ASSERT_TRUE(journal.waitFor("onError", 3));
  EXPECT_EQ(ec.get_component_state(&comp), RTC::ERROR_STATE);
  EXPECT_EQ(journal.count("onAborting"), 1u);

  ASSERT_EQ(ec.reset_component(&comp), RTC::RTC_OK);
  EXPECT_EQ(ec.get_component_state(&comp), RTC::INACTIVE_STATE);
  EXPECT_EQ(journal.count("onReset"), 1u);

  ASSERT_EQ(ec.stop(), RTC::RTC_OK);
  EXPECT_EQ(journal.count("onShutdown"), 1u);
}

// Deactivates itself from its own onExecute.
class SelfStopper : public Recorder {
 public:
  SelfStopper(Journal& journal, RTC::ExecutionContextBase& ec)
      : Recorder(nullptr, journal), m_ec(ec) {}
  RTC::ReturnCode_t onExecute(RTC::UniqueId id) override {
    Recorder::onExecute(id);
    m_result = m_ec.deactivate_component(this);
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t m_result = RTC::UNSUPPORTED;

 private:
  RTC::ExecutionContextBase& m_ec;
};

TEST(PeriodicContext, DeactivationFromTheContextsOwnThreadDoesNotWait) {
  Journal journal;
  RTC::PeriodicExecutionContext ec(500.0);
  SelfStopper comp(journal, ec);
  ec.add_component(&comp);  // a context it does not own: ids from 1000
  ec.start();
  ec.activate_component(&comp);
  ASSERT_TRUE(journal.waitFor("onDeactivated@1000", 1));
  ec.stop();
  EXPECT_EQ(comp.m_result, RTC::RTC_OK);
  EXPECT_EQ(journal.count("onExecute@1000"), 1u);
}

}  // namespace
