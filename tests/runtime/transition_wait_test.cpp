// How a context's requests wait for their transitions, as the exec_cxt.sync_*
// keys of OpenRTM-aist 2.0 set them, and the request hook by which a harness
// that ticks a triggered context learns that a request has arrived.
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <coil/Properties.h>
#include <rtm/ExtTrigExecutionContext.h>

#include "Recorder.h"

namespace {

using rtm_test::Fault;
using rtm_test::Journal;
using rtm_test::Recorder;

// Members are initialised in the order declared: comp needs journal and ec needs comp, so they
// must not be reordered.
struct Harness {
  Journal journal;
  Recorder comp{nullptr, journal};
  RTC::SynchExtTriggerEC& ec{rtm_test::own(comp, new RTC::SynchExtTriggerEC())};

  explicit Harness(std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
    coil::Properties exec_cxt;
    for (const auto& key : keys) {
      exec_cxt.setProperty(key.first, key.second);
    }
    // The waits are set before the context starts, so they hold for a test's first request.
    ec.setTransitionWaits(exec_cxt);
    ec.start();
    // Empties the journal of whatever starting recorded, so a test sees only the callbacks it
    // caused itself.
    journal.take();
  }
  ~Harness() { ec.stop(); }

  // Makes the request on another thread and ticks once the hook says it has
  // been taken, as the rig does; returns the request's code.
  RTC::ReturnCode_t requestTicked(const std::function<RTC::ReturnCode_t()>& request) {
    std::mutex mutex;
    std::condition_variable changed;
    bool taken = false;
    // Setting taken under the mutex means a hook that runs before the wait below begins is not
    // missed: the predicate is then already true.
    ec.setRequestHook([&](RTC::RTObject_impl*) {
      std::lock_guard<std::mutex> lock(mutex);
      taken = true;
      changed.notify_all();
    });
    RTC::ReturnCode_t rc = RTC::RTC_ERROR;
    // A synchronous request blocks until a tick, and the tick comes from this thread, so the
    // request needs a thread of its own.
    std::thread caller([&] { rc = request(); });
    {
      // The block releases the mutex before the tick and the join. If the wait timed out and the
      // hook ran late, it would otherwise block on the mutex while join waited for it.
      std::unique_lock<std::mutex> lock(mutex);
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return taken; }));
    }
    ec.tick();
    caller.join();
    // The hook refers to locals of this call, so it must be gone before they are. Likewise rc is
    // read only after the join.
    ec.setRequestHook(nullptr);
    return rc;
  }
};

TEST(TransitionWaits, SynchronousRequestsReturnOnceTheTickHasCarriedThemOut) {
  Harness h({{"sync_transition", "YES"}, {"transition_timeout", "30"}});
  EXPECT_EQ(h.requestTicked([&] { return h.ec.activate_component(&h.comp); }), RTC::RTC_OK);
  EXPECT_EQ(h.journal.take(), "onActivated");
  // The armed error makes the next onExecute fail, so the deactivation that follows meets a
  // component on its way to the error state.
  h.comp.arm("onExecute", Fault::ReturnError);
  h.ec.tick();
  EXPECT_EQ(h.requestTicked([&] { return h.ec.deactivate_component(&h.comp); }), RTC::RTC_OK);
  // Covers both ticks since the last take. The request returned RTC_OK, yet onAborting ran too, so
  // a reset is needed to reach INACTIVE_STATE again.
  EXPECT_EQ(h.journal.take(), "onExecute onDeactivated onAborting");
  EXPECT_EQ(h.requestTicked([&] { return h.ec.reset_component(&h.comp); }), RTC::RTC_OK);
  EXPECT_EQ(h.journal.take(), "onReset");
  EXPECT_EQ(h.ec.get_component_state(&h.comp), RTC::INACTIVE_STATE);
}

// As on 2.0: RTC_ERROR when nobody ticks in time, and the request stays.
TEST(TransitionWaits, AnActivationNobodyTicksFailsAndIsCarriedOutByTheNextTick) {
  // With a time-out of 0 the wait ends at once, so the request can be made from this thread
  // without a tick.
  Harness h({{"sync_activation", "YES"}, {"activation_timeout", "0"}});
  EXPECT_EQ(h.ec.activate_component(&h.comp), RTC::RTC_ERROR);
  EXPECT_EQ(h.ec.get_component_state(&h.comp), RTC::INACTIVE_STATE);
  h.ec.tick();
  EXPECT_EQ(h.journal.take(), "onActivated");
  EXPECT_EQ(h.ec.get_component_state(&h.comp), RTC::ACTIVE_STATE);
}

// NO returns at once, also from the call that otherwise waits on a
// triggered context (the one its CORBA object makes).
TEST(TransitionWaits, NoReturnsAtOnceLeavingTheTransitionToTheNextTick) {
  Harness h({{"sync_deactivation", "NO"}});
  ASSERT_EQ(h.ec.activate_component(&h.comp), RTC::RTC_OK);
  h.ec.tick();
  // Without a tick, this would block for the 60 seconds passed here if the NO did not take
  // precedence. The state is still ACTIVE_STATE afterwards, so RTC_OK means only that the request
  // was accepted.
  EXPECT_EQ(h.ec.deactivate_component(&h.comp, std::chrono::milliseconds(60000)), RTC::RTC_OK);
  EXPECT_EQ(h.ec.get_component_state(&h.comp), RTC::ACTIVE_STATE);
  h.ec.tick();
  EXPECT_EQ(h.ec.get_component_state(&h.comp), RTC::INACTIVE_STATE);
}

// An activation with a time-out of 0 returns RTC_ERROR when it waits.
TEST(TransitionWaits, ReadsYesAndNoAsOpenRtm20DoesAndNamesWhatItCannotRead) {
  struct Case {
    const char* key;
    const char* value;
    bool waits;
    // The exact text expected on standard error; empty means that nothing may be written.
    const char* line;
  };
  const Case cases[] = {
      {"sync_activation", "YES", true, ""},
      {"sync_activation", "yes", true, ""},
      {"sync_activation", "No", false, ""},
      {"sync_activation", " NO ", false, ""},
      {"sync_transition", "NO", false, ""},
      {"sync_activation", "false", true,
       "exec_cxt.sync_activation: 'false' is neither YES nor NO; taken as YES, as OpenRTM-aist "
       "2.0 takes it\n"},
      {"activation_timeout", "1", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ":" + c.value);
    std::ostringstream err;
    // The harness's constructor reads the keys, so cerr is redirected before it is built. The old
    // buffer must be put back before err goes, since cerr outlives it.
    std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
    {
      Harness h({{c.key, c.value}, {"activation_timeout", "0"}});
      // Nobody ticks and the time-out is 0, so the code tells whether the request waited:
      // RTC_ERROR if it did, RTC_OK if it did not.
      EXPECT_EQ(h.ec.activate_component(&h.comp), c.waits ? RTC::RTC_ERROR : RTC::RTC_OK);
    }
    std::cerr.rdbuf(saved);
    EXPECT_EQ(err.str(), c.line);
  }
}

TEST(TransitionWaits, ATimeOutThatIsNoNumberOfSecondsIsOneLineAndLeftAsItWas) {
  // One value for each way to be refused: no number, below 0, above 3600, and a number with text
  // after it.
  for (const char* value : {"soon", "-1", "1e9", "0.5s"}) {
    SCOPED_TRACE(value);
    std::ostringstream err;
    std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
    { Harness h({{"sync_reset", "YES"}, {"reset_timeout", value}}); }
    std::cerr.rdbuf(saved);
    EXPECT_EQ(err.str(), std::string("exec_cxt.reset_timeout: '") + value +
                             "' is no number of seconds from 0 to 3600; keeping 0.5\n");
  }
}

// Four requests are made and two are refused, the deactivation while inactive and the activation
// while already active, so the hook records two entries. The ticks add none.
TEST(RequestHook, RunsOncePerTakenRequestAndNeverForARefusedOne) {
  Harness h;
  std::vector<std::string> seen;
  h.ec.setRequestHook([&](RTC::RTObject_impl* comp) {
    seen.push_back(comp == &h.comp ? "comp" : "other");
  });
  EXPECT_EQ(h.ec.deactivate_component(&h.comp), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(h.ec.activate_component(&h.comp), RTC::RTC_OK);
  h.ec.tick();
  EXPECT_EQ(h.ec.activate_component(&h.comp), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(h.ec.deactivate_component(&h.comp), RTC::RTC_OK);
  // seen is destroyed before h, so the hook that refers to it is removed while both still exist.
  h.ec.setRequestHook(nullptr);
  h.ec.tick();
  EXPECT_EQ(seen, (std::vector<std::string>{"comp", "comp"}));
}

}  // namespace
