// The lifecycle carried out by the triggered execution contexts, tick by
// tick.
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>

#include "Recorder.h"

namespace {

using rtm_test::Fault;
using rtm_test::Journal;
using rtm_test::Recorder;

// These three fill the state column of kScenarios, which run() compares with get_component_state()
// after each step.
constexpr RTC::LifeCycleState I = RTC::INACTIVE_STATE;
constexpr RTC::LifeCycleState A = RTC::ACTIVE_STATE;
constexpr RTC::LifeCycleState E = RTC::ERROR_STATE;

// op: "tick", "activate", "deactivate", "reset", or "fail <callback>" (arms
// the fault under test for the next call of that callback).
// expect: for a tick the callbacks it made; for a request its return code.
// state: the component's state after the step.
struct Step {
  std::string op;
  // Callback names stand in call order, separated by single blanks as Journal::take() joins them.
  // A "fail" step expects an empty string, since arming calls nothing.
  std::string expect;
  // A request leaves the state as it was: "activate" on an inactive component returns RTC_OK with
  // the state still I, and the following tick moves it to A.
  RTC::LifeCycleState state;
};

// Steps build on one another within a scenario, while each scenario begins with a fresh, started
// context and an inactive component. Inserting a step can therefore change what the later ones
// must expect.
struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// clang-format off
const Scenario kScenarios[] = {
    {"activation, execution and deactivation", {
        {"tick",       "",                         I},
        {"activate",   "RTC_OK",                   I},
        {"tick",       "onActivated",              A},
        {"tick",       "onExecute onStateUpdate",  A},
        {"tick",       "onExecute onStateUpdate",  A},
        {"deactivate", "RTC_OK",                   A},
        {"tick",       "onDeactivated",            I},
        {"tick",       "",                         I},
    }},
    {"deactivation before the first onExecute", {
        {"activate",   "RTC_OK",                   I},
        {"tick",       "onActivated",              A},
        {"deactivate", "RTC_OK",                   A},
        {"tick",       "onDeactivated",            I},
    }},
    {"fault in onExecute, reset, activation again", {
        {"activate",       "RTC_OK",                   I},
        {"tick",           "onActivated",              A},
        {"tick",           "onExecute onStateUpdate",  A},
        {"fail onExecute", "",                         A},
        {"tick",           "onExecute",                A},
        {"tick",           "onDeactivated onAborting", E},
        {"tick",           "onError",                  E},
        {"tick",           "onError",                  E},
        {"reset",          "RTC_OK",                   E},
        {"tick",           "onReset",                  I},
        {"tick",           "",                         I},
        {"activate",       "RTC_OK",                   I},
        {"tick",           "onActivated",              A},
        {"tick",           "onExecute onStateUpdate",  A},
    }},
    {"fault in onStateUpdate", {
        {"activate",           "RTC_OK",                   I},
        {"tick",               "onActivated",              A},
        {"fail onStateUpdate", "",                         A},
        {"tick",               "onExecute onStateUpdate",  A},
        {"tick",               "onDeactivated onAborting", E},
        {"tick",               "onError",                  E},
    }},
    {"fault in onActivated", {
        {"activate",         "RTC_OK",                   I},
        {"fail onActivated", "",                         I},
        {"tick",             "onActivated",              A},
        {"tick",             "onDeactivated onAborting", E},
        {"tick",             "onError",                  E},
    }},
    {"fault in onReset stays in ERROR", {
        {"activate",       "RTC_OK",                   I},
        {"tick",           "onActivated",              A},
        {"fail onExecute", "",                         A},
        {"tick",           "onExecute",                A},
        {"tick",           "onDeactivated onAborting", E},
        {"fail onReset",   "",                         E},
        {"reset",          "RTC_OK",                   E},
        {"tick",           "onReset",                  E},
        {"tick",           "onError",                  E},
        {"reset",          "RTC_OK",                   E},
        {"tick",           "onReset",                  I},
    }},
    {"faults in onAborting and onError change nothing", {
        {"activate",        "RTC_OK",                   I},
        {"tick",            "onActivated",              A},
        {"fail onExecute",  "",                         A},
        {"fail onAborting", "",                         A},
        {"tick",            "onExecute",                A},
        {"tick",            "onDeactivated onAborting", E},
        {"fail onError",    "",                         E},
        {"tick",            "onError",                  E},
        {"tick",            "onError",                  E},
    }},
    {"requests refused outside their state", {
        {"deactivate",     "PRECONDITION_NOT_MET",     I},
        {"reset",          "PRECONDITION_NOT_MET",     I},
        {"activate",       "RTC_OK",                   I},
        {"tick",           "onActivated",              A},
        {"activate",       "PRECONDITION_NOT_MET",     A},
        {"reset",          "PRECONDITION_NOT_MET",     A},
        {"fail onExecute", "",                         A},
        {"tick",           "onExecute",                A},
        {"tick",           "onDeactivated onAborting", E},
        {"activate",       "PRECONDITION_NOT_MET",     E},
        {"deactivate",     "PRECONDITION_NOT_MET",     E},
        {"tick",           "onError",                  E},
    }},
};
// clang-format on

struct Harness {
  // Declared first because comp keeps a reference to it; members are destroyed in reverse order,
  // so the journal outlives the component.
  Journal journal;
  Recorder comp{nullptr, journal};
  // The component owns the context, and this reference is valid only as long as comp holds it. It
  // must follow comp, which its initializer uses.
  RTC::SynchExtTriggerEC& ec{rtm_test::own(comp, new RTC::SynchExtTriggerEC())};

  // Starting the context logs onStartup. Taking it here keeps it out of the first step's result.
  Harness() {
    ec.start();
    journal.take();
  }
  // The destructor body runs before the members are destroyed, so the onShutdown made by stop()
  // still finds the component and the journal alive.
  ~Harness() { ec.stop(); }
};

// Plays one scenario against its own Harness. Each step leaves its outcome in got, either the
// callbacks of a tick or the name of a return code, and then both got and the state are compared.
// A mismatch is reported with scenario and step but does not end the run, so later steps may fail
// as a consequence.
void run(const Scenario& scenario, Fault fault) {
  SCOPED_TRACE(scenario.name);
  Harness h;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.op);
    std::string got;
    if (step.op == "tick") {
      h.ec.tick();
      // tick() carries out the callbacks before it returns, so take() yields exactly those of this
      // step.
      got = h.journal.take();
    } else if (step.op == "activate") {
      got = RTC::toString(h.ec.activate_component(&h.comp));
    } else if (step.op == "deactivate") {
      got = RTC::toString(h.ec.deactivate_component(&h.comp));
    } else if (step.op == "reset") {
      got = RTC::toString(h.ec.reset_component(&h.comp));
    } else if (step.op.compare(0, 5, "fail ") == 0) {
      // Skips the five characters of "fail ", so "fail onReset" arms "onReset". The fault is not
      // sticky: it is used up by the next call, which is why a second reset in the table succeeds.
      h.comp.arm(step.op.substr(5), fault);
    } else {
      // FAIL() returns from run(), which is possible only because run() is void; the caller then
      // goes on with the next scenario.
      FAIL() << "unknown op";
    }
    EXPECT_EQ(got, step.expect);
    EXPECT_EQ(h.ec.get_component_state(&h.comp), step.state);
  }
}

class LifecycleTest : public ::testing::TestWithParam<Fault> {};

// Runs the same table for each kind of fault, so a returned error and a thrown exception must lead
// to the same callbacks and states. For a failing onExecute, its tick logs "onExecute" without
// onStateUpdate and leaves the state at A; the next logs "onDeactivated onAborting" and ends in E.
TEST_P(LifecycleTest, CarriesOutEachTransitionAtTheNextTick) {
  for (const Scenario& scenario : kScenarios) {
    run(scenario, GetParam());
  }
}

// Fault::None is left out because the "fail" steps would then succeed and the table would not
// hold. The lambda turns each value into the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Faults, LifecycleTest,
                         ::testing::Values(Fault::ReturnError, Fault::ThrowStd, Fault::ThrowCorba,
                                           Fault::ThrowInt),
                         [](const ::testing::TestParamInfo<Fault>& fault) {
                           switch (fault.param) {
                             case Fault::None:
                               return "None";
                             case Fault::ReturnError:
                               return "ReturnError";
                             case Fault::ThrowStd:
                               return "ThrowStd";
                             case Fault::ThrowCorba:
                               return "ThrowCorba";
                             case Fault::ThrowInt:
                               return "ThrowInt";
                           }
                           // Reached only by a value outside the enumeration.
                           return "?";
                         });

// Entering ERROR is one line on standard error: the component, the callback
// and what it did; staying there (onError) and leaving it say nothing more.
TEST(LifecycleError, EnteringErrorIsOneLineNamingComponentCallbackAndFault) {
  struct Case {
    const char* callback;
    Fault fault;
    // The part of the message between "Rec0: " and "; the component is in ERROR until it is
    // reset".
    const char* says;
  };
  const Case cases[] = {
      {"onExecute", Fault::ReturnError, "onExecute returned RTC_ERROR"},
      {"onStateUpdate", Fault::ThrowStd, "onStateUpdate threw std::runtime_error (injected)"},
      {"onActivated", Fault::ThrowCorba,
       "onActivated raised CORBA::TRANSIENT (minor 0x41540002 TRANSIENT_ConnectFailed, "
       "completed NO)"},
      {"onExecute", Fault::ThrowInt, "onExecute threw an exception of unknown type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Harness h;
    // The message begins with the instance name, so one is set. It also becomes the journal's tag,
    // but this test does not look at the journal.
    h.comp.setInstanceName("Rec0");
    h.comp.arm(c.callback, c.fault);
    // Capturing starts after the Harness has started its context and ends only after the reset, so
    // the exact comparison below also shows that onError and leaving ERROR print nothing.
    testing::internal::CaptureStderr();
    h.ec.activate_component(&h.comp);
    // Three ticks bring each case into ERROR. A fault in onActivated strikes at the first, enters
    // ERROR at the second and leaves the third for onError; a fault in onExecute or onStateUpdate
    // strikes at the second and enters ERROR at the third.
    h.ec.tick();
    h.ec.tick();
    h.ec.tick();
    EXPECT_EQ(h.ec.get_component_state(&h.comp), RTC::ERROR_STATE);
    h.ec.reset_component(&h.comp);
    h.ec.tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Rec0: ") + c.says +
                  "; the component is in ERROR until it is reset\n");
  }
}

// The probe writes to the component's own journal, so a single string shows the order between port
// switching and callbacks. The abort path is covered too: there the interfaces go down between
// onDeactivated and onAborting.
TEST(LifecycleInterfaces, PortsAreActivatedBeforeOnActivatedAndDeactivatedAfterOnDeactivated) {
  Harness h;
  rtm_test::ProbePort probe("probe", h.journal);
  ASSERT_TRUE(h.comp.addPort(probe));
  h.ec.activate_component(&h.comp);
  h.ec.tick();
  EXPECT_EQ(h.journal.take(), "interfaces+ onActivated");
  h.ec.deactivate_component(&h.comp);
  h.ec.tick();
  EXPECT_EQ(h.journal.take(), "onDeactivated interfaces-");
  h.ec.activate_component(&h.comp);
  h.ec.tick();
  // Armed after activation and thrown by the next tick; the tick after that aborts. The take()
  // below spans three ticks, counting the one that activates.
  h.comp.arm("onExecute", Fault::ThrowStd);
  h.ec.tick();
  h.ec.tick();
  EXPECT_EQ(h.journal.take(), "interfaces+ onActivated onExecute onDeactivated interfaces- onAborting");
}

// A port whose interfaces fail to switch.
class BrokenPort : public rtm_test::ProbePort {
 public:
  using rtm_test::ProbePort::ProbePort;
  // Throws without logging, so an "interfaces+" in the journal can only come from another port.
  // One method raises a CORBA exception and the other a standard one, which covers both families.
  void activateInterfaces() override { throw CORBA::TRANSIENT(); }
  void deactivateInterfaces() override { throw std::runtime_error("broken"); }
};

// The single "interfaces+" and "interfaces-" belong to probe: a throwing port keeps neither the
// other port nor the callback from being called, and the component still reaches ACTIVE and later
// INACTIVE instead of ERROR.
TEST(LifecycleInterfaces, APortThatThrowsDoesNotStopTheTransition) {
  Harness h;
  BrokenPort broken("broken", h.journal);
  rtm_test::ProbePort probe("probe", h.journal);
  ASSERT_TRUE(h.comp.addPort(broken));
  ASSERT_TRUE(h.comp.addPort(probe));
  h.ec.activate_component(&h.comp);
  h.ec.tick();
  EXPECT_EQ(h.journal.take(), "interfaces+ onActivated");
  EXPECT_EQ(h.ec.get_component_state(&h.comp), RTC::ACTIVE_STATE);
  h.ec.deactivate_component(&h.comp);
  h.ec.tick();
  EXPECT_EQ(h.journal.take(), "onDeactivated interfaces-");
  EXPECT_EQ(h.ec.get_component_state(&h.comp), RTC::INACTIVE_STATE);
}

// The tags A and B tell the two components apart in one journal. The context belongs to neither,
// so both see it under id 1000.
TEST(SharedContext, RunsComponentsInAttachmentOrderAndKeepsTheirStatesApart) {
  Journal journal;
  Recorder first(nullptr, journal, "A");
  Recorder second(nullptr, journal, "B");
  RTC::SynchExtTriggerEC ec;
  ASSERT_EQ(ec.add_component(&first), RTC::RTC_OK);
  ASSERT_EQ(ec.add_component(&second), RTC::RTC_OK);
  ec.start();
  EXPECT_EQ(journal.take(), "A:onStartup@1000 B:onStartup@1000");
  // Requested in the opposite order of attachment; the tick still activates A before B.
  ec.activate_component(&second);
  ec.activate_component(&first);
  ec.tick();
  EXPECT_EQ(journal.take(), "A:onActivated@1000 B:onActivated@1000");
  first.arm("onExecute", Fault::ReturnError);
  ec.tick();
  // A's fault drops only its own onStateUpdate; B completes its cycle in the same tick.
  EXPECT_EQ(journal.take(), "A:onExecute@1000 B:onExecute@1000 B:onStateUpdate@1000");
  ec.tick();
  EXPECT_EQ(journal.take(),
            "A:onDeactivated@1000 A:onAborting@1000 B:onExecute@1000 B:onStateUpdate@1000");
  EXPECT_EQ(ec.get_component_state(&first), RTC::ERROR_STATE);
  EXPECT_EQ(ec.get_component_state(&second), RTC::ACTIVE_STATE);

  // Removing a component from the running context makes no callback: the take() below covers the
  // removal as well and holds only B's lines. Afterwards the context reports A as CREATED, its
  // answer for a component it does not hold.
  ASSERT_EQ(ec.remove_component(&first), RTC::RTC_OK);
  ec.tick();
  EXPECT_EQ(journal.take(), "B:onExecute@1000 B:onStateUpdate@1000");
  EXPECT_EQ(ec.get_component_state(&first), RTC::CREATED_STATE);
  ec.stop();
  EXPECT_EQ(journal.take(), "B:onShutdown@1000");
}

// Ids are given per component: one context is 0 for its owner and 1000 for the guest. The journal
// omits id 0, hence "A:onStartup" next to "B:onStartup@1000".
TEST(SharedContext, GivesTheOwnedContextId0AndOthers1000Up) {
  Journal journal;
  Recorder owner(nullptr, journal, "A");
  Recorder guest(nullptr, journal, "B");
  owner.setOwnedExecutionContext(std::unique_ptr<RTC::ExecutionContextBase>(
      new RTC::SynchExtTriggerEC()));
  // A borrowed pointer; the context stays owned by owner.
  RTC::ExecutionContextBase* ec = owner.getExecutionContextBase(0);
  ASSERT_NE(ec, nullptr);
  ASSERT_EQ(ec->add_component(&guest), RTC::RTC_OK);
  EXPECT_EQ(guest.getExecutionContextBase(1000), ec);
  // The guest has no context of its own, so id 0 gives null, as does 1001, which was not handed
  // out.
  EXPECT_EQ(guest.getExecutionContextBase(0), nullptr);
  EXPECT_EQ(guest.getExecutionContextBase(1001), nullptr);
  ec->start();
  ec->activate_component(&owner);
  ec->activate_component(&guest);
  ec->tick();
  EXPECT_EQ(journal.take(), "A:onStartup B:onStartup@1000 A:onActivated B:onActivated@1000");
  ec->stop();
}

// A refused call must leave the context unchanged: after the duplicate add and the requests for
// stranger, comp is still INACTIVE.
TEST(ContextMembership, RefusesUnknownDuplicateAndNullComponents) {
  Journal journal;
  Recorder comp(nullptr, journal);
  Recorder stranger(nullptr, journal);
  RTC::SynchExtTriggerEC ec;
  EXPECT_EQ(ec.add_component(nullptr), RTC::BAD_PARAMETER);
  ASSERT_EQ(ec.add_component(&comp), RTC::RTC_OK);
  EXPECT_EQ(ec.add_component(&comp), RTC::BAD_PARAMETER);
  EXPECT_EQ(ec.activate_component(&stranger), RTC::BAD_PARAMETER);
  EXPECT_EQ(ec.deactivate_component(&stranger), RTC::BAD_PARAMETER);
  EXPECT_EQ(ec.reset_component(&stranger), RTC::BAD_PARAMETER);
  EXPECT_EQ(ec.remove_component(&stranger), RTC::BAD_PARAMETER);
  EXPECT_EQ(ec.get_component_state(&stranger), RTC::CREATED_STATE);
  EXPECT_EQ(ec.get_component_state(&comp), RTC::INACTIVE_STATE);
}

// The parameter is the class name, which selects the context to build and is also the expected
// kind().
class TriggeredKindTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TriggeredKindTest, RunsExactlyOneTickPerCallWhileRunning) {
  Journal journal;
  Recorder comp(nullptr, journal);
  RTC::ExecutionContextBase* ec;
  // Any other name takes the second branch; the kind() check below would expose a parameter that
  // matches neither class.
  if (std::string(GetParam()) == "SynchExtTriggerEC") {
    ec = &rtm_test::own(comp, new RTC::SynchExtTriggerEC());
  } else {
    ec = &rtm_test::own(comp, new RTC::ExtTrigExecutionContext());
  }
  EXPECT_EQ(ec->kind(), GetParam());
  // Requested before start and not repeated: the early tick does not use it up, and it is carried
  // out by the first tick after start().
  ec->activate_component(&comp);
  ec->tick();
  EXPECT_EQ(journal.take(), "") << "a tick before start";
  ec->start();
  journal.take();
  constexpr int kTicks = 100;
  for (int i = 0; i < kTicks; ++i) {
    ec->tick();
  }
  // lines() returns the whole journal, including what take() has handed out. Of the 100 ticks the
  // first activates, so 99 lines read "onExecute".
  int executes = 0;
  for (const std::string& line : journal.lines()) {
    executes += line == "onExecute" ? 1 : 0;
  }
  EXPECT_EQ(executes, kTicks - 1) << "the first tick only activates";
  ec->stop();
  journal.take();
  ec->tick();
  EXPECT_EQ(journal.take(), "") << "a tick after stop";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TriggeredKindTest,
                         ::testing::Values("SynchExtTriggerEC", "ExtTrigExecutionContext"));

// Calls that are refused must have no side effect. The second start() adds no second onStartup,
// and the rejected rates neither alter get_rate() nor call onRateChanged, which appears once, for
// 50.0.
TEST(ContextControl, StartStopAndRate) {
  Journal journal;
  Recorder comp(nullptr, journal);
  RTC::SynchExtTriggerEC& ec = rtm_test::own(comp, new RTC::SynchExtTriggerEC(200.0));
  EXPECT_FALSE(ec.is_running());
  EXPECT_EQ(ec.stop(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(ec.start(), RTC::RTC_OK);
  EXPECT_EQ(ec.start(), RTC::PRECONDITION_NOT_MET);
  EXPECT_TRUE(ec.is_running());
  EXPECT_EQ(journal.take(), "onStartup");

  EXPECT_DOUBLE_EQ(ec.get_rate(), 200.0);
  // NaN compares false with any number, so a test such as rate <= 0 would not catch it. The finite
  // values cover zero, a negative rate, and positive ones too small or too large.
  for (double bad : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-12,
                     1e300, 1000001.0}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ec.set_rate(bad), RTC::BAD_PARAMETER);
  }
  EXPECT_DOUBLE_EQ(ec.get_rate(), 200.0);
  EXPECT_EQ(ec.set_rate(50.0), RTC::RTC_OK);
  EXPECT_DOUBLE_EQ(ec.get_rate(), 50.0);
  EXPECT_EQ(journal.take(), "onRateChanged");

  EXPECT_EQ(ec.stop(), RTC::RTC_OK);
  EXPECT_FALSE(ec.is_running());
  EXPECT_EQ(journal.take(), "onShutdown");
}

// onExecute gives a stop on another thread a fifth of a second to reach
// onShutdown under it; onShutdown tells whether onExecute is still running.
class SlowExecute : public RTC::DataFlowComponentBase {
 public:
  explicit SlowExecute(Journal& journal)
      : RTC::DataFlowComponentBase(nullptr), m_journal(journal) {}
  // Announces itself, waits for the test's "stop requested" and then lingers, so that stop() is
  // called while this callback is still running.
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    // Set before the journal line, because the test takes that line as its signal to go on to
    // stop().
    m_executing = true;
    m_journal.add("onExecute");
    // Gives up after five seconds and carries on, so a test that goes wrong does not hang here.
    m_journal.waitFor("stop requested", 1);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Ends early only if onShutdown has already run, which means stop() did not wait. Otherwise
    // the full 200 ms pass.
    while (!m_shutDown && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_executing = false;
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onShutdown(RTC::UniqueId) override {
    // Records the overlap in the text itself, so the final comparison of lines fails if stop() let
    // the two callbacks run together.
    m_journal.add(m_executing ? "onShutdown during onExecute" : "onShutdown");
    m_shutDown = true;
    return RTC::RTC_OK;
  }

 private:
  Journal& m_journal;
  // Atomic because onExecute runs on the ticker thread while onShutdown may run on the thread that
  // calls stop().
  std::atomic<bool> m_executing{false};
  std::atomic<bool> m_shutDown{false};
};

// Orders two threads through the journal: the ticker logs "onExecute", the test answers "stop
// requested" and calls stop(). A plain "onShutdown" as the last line shows that stop() let the
// tick finish first.
TEST(ContextControl, StopLetsATickOnAnotherThreadEndFirst) {
  Journal journal;
  SlowExecute comp(journal);
  RTC::SynchExtTriggerEC& ec = rtm_test::own(comp, new RTC::SynchExtTriggerEC(100.0));
  ASSERT_EQ(ec.start(), RTC::RTC_OK);
  ASSERT_EQ(ec.activate_component(&comp), RTC::RTC_OK);
  // Uses up the activation on this thread, so the ticker's single tick is the one that calls
  // onExecute.
  ec.tick();
  std::thread ticker([&ec] { ec.tick(); });
  // Not an ASSERT: returning here would destroy a std::thread that is still joinable, which
  // terminates the program.
  EXPECT_TRUE(journal.waitFor("onExecute", 1));
  journal.add("stop requested");
  EXPECT_EQ(ec.stop(), RTC::RTC_OK);
  ticker.join();
  EXPECT_EQ(journal.lines(),
            (std::vector<std::string>{"onExecute", "stop requested", "onShutdown"}));
}

// Even with an activation requested, a call to tick() leaves the journal empty. The context is not
// started in this test.
TEST(ContextControl, PeriodicTickDoesNothing) {
  Journal journal;
  Recorder comp(nullptr, journal);
  RTC::PeriodicExecutionContext& ec = rtm_test::own(comp, new RTC::PeriodicExecutionContext(10.0));
  ec.activate_component(&comp);
  ec.tick();
  EXPECT_EQ(journal.take(), "");
  EXPECT_EQ(ec.kind(), "PeriodicExecutionContext");
}

}  // namespace
