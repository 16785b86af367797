// The manager: command line and configuration, factories, creation and
// naming, per-type context settings, deletion, shutdown and the run loop.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <omniORB4/omniORB.h>

#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>

#include "Recorder.h"
#include "TempDir.h"

namespace {

using rtm_test::Fault;
using rtm_test::Journal;
using rtm_test::Recorder;

// Drives the manager through its public calls: a test starts it with command line options,
// registers a factory, creates recording components, then compares return values, captured
// standard error and the journal of callbacks. The factory and delete functions take no journal
// argument, so they reach the running test's journal through this global, which SetUp sets and
// TearDown clears. Manager::init hands back the live manager if there is one, so a test that
// starts several shuts each down before the next start. A null mgr tells TearDown that the test
// has already ended its manager.
Journal* g_journal = nullptr;

// Dereferences g_journal, so it may run only between SetUp and TearDown.
RTC::RTObject_impl* newRecorder(RTC::Manager* manager) {
  return new Recorder(manager, *g_journal);
}

// Fails its onInitialize.
RTC::RTObject_impl* newFailingRecorder(RTC::Manager* manager) {
  // The third argument is the label of this recorder's journal lines, which is why a failed
  // creation reads "failing:onInitialize" and then "Failing0:deleted": the second line comes from
  // deleteRecorder, which uses the instance name instead.
  Recorder* comp = new Recorder(manager, *g_journal, "failing");
  comp->arm("onInitialize", Fault::ReturnError);
  return comp;
}

// Writes its line before the delete, because the name belongs to the component. That line is how
// the tests see that the manager called the registered delete function.
void deleteRecorder(RTC::RTObject_impl* comp) {
  g_journal->add(std::string(comp->getInstanceName()) + ":deleted");
  delete comp;
}

// Keys and values alternate, giving four properties. The max_instance of 2 lets Rec0 and Rec1
// exist together and makes a third creation fail.
const char* kProfile[] = {
    "implementation_id", "Rec", "type_name", "Rec", "category", "Test", "max_instance", "2", "",
};
const char* kFailingProfile[] = {"implementation_id", "Failing", "type_name", "Failing", ""};

class ManagerTest : public ::testing::Test {
 protected:
  // Writes text to name in the test's own directory and returns its path.
  std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = m_dir.file(name);
    std::ofstream(path) << text;
    return path;
  }

  void SetUp() override { g_journal = &journal; }

  // Also runs after a failed ASSERT has left a test early, so a manager still alive is ended here.
  // The shutdown must come before g_journal is cleared, since deleting the remaining components
  // writes to the journal.
  void TearDown() override {
    if (mgr != nullptr) {
      mgr->shutdown();
    }
    g_journal = nullptr;
  }

  // Starts the manager with the command line "test <args>".
  RTC::Manager* start(const std::vector<std::string>& args) {
    m_args = args;
    // The program name goes in before any pointer is taken, because inserting moves the strings.
    // start({"-o", "a.b:1"}) ends up with the arguments test, -o and a.b:1.
    m_args.insert(m_args.begin(), "test");
    m_argv.clear();
    for (std::string& a : m_args) {
      // Points into the strings of m_args, so m_args must stay untouched for as long as these
      // pointers are in use. Both are members so that they outlive this call.
      m_argv.push_back(&a[0]);
    }
    m_argv.push_back(nullptr);
    // The count comes from m_args and so leaves out the closing null pointer: three arguments give
    // a count of 3 and an m_argv of four entries.
    mgr = RTC::Manager::init(static_cast<int>(m_args.size()), m_argv.data());
    return mgr;
  }

  // Starts a manager whose components run in triggered contexts, with the
  // recording factory registered.
  RTC::Manager* startTriggered(std::vector<std::string> args = {}) {
    // With SynchExtTriggerEC a component is run by the test's own calls of tick(), so the journal
    // has a predictable order and no background thread adds to it.
    args.insert(args.begin(), {"-o", "exec_cxt.periodic.type:SynchExtTriggerEC", "-o", "naming.enable:NO"});
    start(args);
    coil::Properties profile(kProfile);
    // ASSERT_TRUE can't be used here, as it returns without a value and this function returns a
    // pointer.
    EXPECT_TRUE(mgr->registerFactory(profile, newRecorder, deleteRecorder));
    return mgr;
  }

  void shutdown() {
    mgr->shutdown();
    // Keeps TearDown from shutting the same manager down a second time, and lets the test call
    // start again.
    mgr = nullptr;
  }

  // GoogleTest builds a new fixture object for each test, so no lines carry over from one test to
  // the next.
  Journal journal;
  RTC::Manager* mgr = nullptr;

 private:
  TempDir m_dir{"manager_test"};
  // Owns the characters that m_argv points to.
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
};

TEST_F(ManagerTest, InitTwiceReturnsTheSameManagerUnchanged) {
  RTC::Manager* first = start({"-o", "a.b:1"});
  char arg0[] = "again";
  char arg1[] = "-o";
  char arg2[] = "a.b:2";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  // Calls init directly, since start would rebuild the strings whose addresses the first call
  // received. The new value 2 must be ignored: a.b keeps the 1 of the first call.
  EXPECT_EQ(RTC::Manager::init(3, argv), first);
  EXPECT_EQ(&RTC::Manager::instance(), first);
  EXPECT_EQ(first->getConfig().getProperty("a.b"), "1");
}

// One start of the manager: the arguments after the program name, a configuration key to look up
// afterwards with the value expected for it, and the message expected.
struct CommandLineCase {
  std::vector<std::string> args;  // "@FILE@" stands for a configuration file
  const char* key;
  const char* value;
  const char* error;  // a part of the standard error output; "" for none
};

TEST_F(ManagerTest, ReadsTheCommandLine) {
  std::string file = writeFile("manager_test.conf", "a.b: from file\nc: file\n");
  // clang-format off
  const CommandLineCase cases[] = {
      {{},                                   "exec_cxt.periodic.type", "PeriodicExecutionContext", ""},
      {{},                                   "exec_cxt.periodic.rate", "1000",                     ""},
      {{},                                   "logger.enable",          "NO",                       ""},
      {{"-o", "a.b:1"},                      "a.b",                    "1",                        ""},
      {{"-oa.b:1"},                          "a.b",                    "1",                        ""},
      {{"-o", "k:v:w"},                      "k",                      "v:w",                      ""},
      {{"-o", " spaced : out "},             "spaced",                 "out",                      ""},
      {{"-p", "0"},                          "corba.endpoints",        ":0",                       ""},
      {{"-a", "-d", "-l"},                   "a.b",                    "",                         ""},
      {{"-adl", "plain"},                    "a.b",                    "",                         ""},
      {{"-f", "@FILE@"},                     "c",                      "file",                     ""},
      {{"-f", "@FILE@", "-o", "a.b:cmd"},    "a.b",                    "cmd",                      ""},
      {{"-o", "a.b:cmd", "-f", "@FILE@"},    "a.b",                    "cmd",                      ""},
      {{"-x", "-o", "a.b:1"},                "a.b",                    "1",                        "unknown option -x"},
      {{"--long"},                           "a.b",                    "",                         "'--long'"},
      {{"-o"},                               "a.b",                    "",                         "-o needs an argument"},
      {{"-o", "novalue"},                    "novalue",                "",                         "'novalue' is not key:value"},
      {{"-f", "/nonexistent/rtc.conf"},      "exec_cxt.periodic.rate", "1000",
       "cannot read configuration file '/nonexistent/rtc.conf'"},
  };
  // clang-format on
  for (const CommandLineCase& c : cases) {
    // Works on a copy because the table is const and the path of the file is known only at run
    // time.
    std::vector<std::string> args = c.args;
    std::string shown;
    for (std::string& a : args) {
      if (a == "@FILE@") {
        a = file;
      }
      shown += " " + a;
    }
    SCOPED_TRACE("args:" + shown);
    // The capture surrounds the start alone, so what it collects is what reading the command line
    // and starting up print.
    testing::internal::CaptureStderr();
    start(args);
    std::string err = testing::internal::GetCapturedStderr();
    // A key that nobody set reads as an empty string, which is how the rows with refused options
    // show that nothing was stored under it.
    EXPECT_EQ(mgr->getConfig().getProperty(c.key), c.value);
    if (c.error[0] == '\0') {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      // The first line break must also be the last character, so a second line of output fails.
      // Empty output would satisfy this comparison, as both sides are then npos; the check before
      // it rules that out.
      EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
    // Without this the next row's init would return the manager of this row, with its
    // configuration.
    shutdown();
  }
}

TEST_F(ManagerTest, WithoutMinusFReadsTheFileNamedByTheEnvironment) {
  std::string file = writeFile("manager_env.conf", "from.env: yes\n");
  ::setenv("RTC_MANAGER_CONFIG", file.c_str(), 1);
  // The variable is set only around the start, so that later tests in the same process don't pick
  // up this file.
  start({});
  ::unsetenv("RTC_MANAGER_CONFIG");
  EXPECT_EQ(mgr->getConfig().getProperty("from.env"), "yes");
  shutdown();
  ::setenv("RTC_MANAGER_CONFIG", file.c_str(), 1);
  // The environment still names a readable file here, so an empty from.env shows that a failed -f
  // doesn't fall back to it.
  start({"-f", "/nonexistent/rtc.conf"});
  ::unsetenv("RTC_MANAGER_CONFIG");
  EXPECT_EQ(mgr->getConfig().getProperty("from.env"), "") << "-f wins, even when unreadable";
}

TEST_F(ManagerTest, OrbArgumentsPutTheUsersAfterTheDefaults) {
  start({});
  // The default limit is 32 MiB: 32 * 1024 * 1024 = 33554432.
  EXPECT_EQ(omniORB::giopMaxMsgSize(), 33554432u);
  EXPECT_FALSE(CORBA::is_nil(mgr->getORB()));
  EXPECT_FALSE(CORBA::is_nil(mgr->getPOA()));
  shutdown();
  // The default arguments name a message size too. Reading back 1000000 rather than 33554432 shows
  // that the user's arguments come later and win.
  start({"-o", "corba.args:-ORBgiopMaxMsgSize 1000000", "-o", "corba.endpoints:127.0.0.1:0"});
  EXPECT_EQ(omniORB::giopMaxMsgSize(), 1000000u);
  EXPECT_TRUE(mgr->activateManager());
  shutdown();
  testing::internal::CaptureStderr();
  start({"-o", "corba.args:-ORBnoSuchOption 1"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the ORB refused its arguments"), std::string::npos) << err;
  EXPECT_FALSE(CORBA::is_nil(mgr->getORB())) << "started with the defaults";
  // The limit is back at the default after the 1000000 of the previous run, so neither that
  // setting nor the refused arguments have any effect on this start.
  EXPECT_EQ(omniORB::giopMaxMsgSize(), 33554432u);
}

TEST_F(ManagerTest, RegistersFactoriesOncePerId) {
  startTriggered();
  coil::Properties again(kProfile);
  coil::Properties unnamed;
  testing::internal::CaptureStderr();
  // Two refusals: a profile whose implementation_id is taken, and one with no implementation_id at
  // all. The single profile counted below shows that neither left an entry behind.
  EXPECT_FALSE(mgr->registerFactory(again, newRecorder, deleteRecorder));
  EXPECT_FALSE(mgr->registerFactory(unnamed, newRecorder, deleteRecorder));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("'Rec' is registered already"), std::string::npos) << err;
  std::vector<coil::Properties> profiles = mgr->getFactoryProfiles();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].getProperty("category"), "Test");
  EXPECT_EQ(profiles[0].propertyNames().size(), 4u);
}

// Follows the index through a full cycle: 0 and 1 are used, a third creation is refused, and
// deleting Rec0 frees index 0 for the next one.
TEST_F(ManagerTest, NamesInstancesByTypeAndLowestFreeIndexUpToMaxInstance) {
  startTriggered();
  RTC::RTObject_impl* first = mgr->createComponent("Rec");
  RTC::RTObject_impl* second = mgr->createComponent("Rec");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(first->getInstanceName(), "Rec0");
  EXPECT_STREQ(second->getInstanceName(), "Rec1");
  // take also empties the journal, so each later comparison sees just the lines written since the
  // previous one. Here the second component starts only after the first has finished onStartup.
  EXPECT_EQ(journal.take(), "Rec0:onInitialize Rec0:onStartup Rec1:onInitialize Rec1:onStartup");
  EXPECT_EQ(mgr->getComponent("Rec1"), second);
  EXPECT_EQ(mgr->getComponent("Rec2"), nullptr);
  EXPECT_EQ(mgr->getComponents(), (std::vector<RTC::RTObject_impl*>{first, second}));

  testing::internal::CaptureStderr();
  EXPECT_EQ(mgr->createComponent("Rec"), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("at most 2"), std::string::npos) << err;

  EXPECT_TRUE(mgr->deleteComponent("Rec0"));
  EXPECT_EQ(journal.take(), "Rec0:onShutdown Rec0:onFinalize Rec0:deleted");
  // The name is gone after the first deletion, so a repeated call reports false.
  EXPECT_FALSE(mgr->deleteComponent("Rec0"));
  RTC::RTObject_impl* third = mgr->createComponent("Rec");
  ASSERT_NE(third, nullptr);
  EXPECT_STREQ(third->getInstanceName(), "Rec0");
  // The list follows creation order and not the index: the new Rec0 stands behind the older Rec1.
  EXPECT_EQ(mgr->getComponents(), (std::vector<RTC::RTObject_impl*>{second, third}));
}

TEST_F(ManagerTest, CreationArgumentsReachTheInstanceProperties) {
  startTriggered();
  // What follows the question mark is split at each & into key=value pairs. The pairs are added to
  // the properties of the factory's profile, so max_instance can still be read from the instance,
  // and instance_name replaces the generated Rec0.
  RTC::RTObject_impl* comp = mgr->createComponent("Rec?instance_name=custom&color=red");
  ASSERT_NE(comp, nullptr);
  EXPECT_STREQ(comp->getInstanceName(), "custom");
  EXPECT_STREQ(comp->getTypeName(), "Rec");
  coil::Properties& props = comp->getProperties();
  EXPECT_EQ(props.getProperty("color"), "red");
  EXPECT_EQ(props.getProperty("instance_name"), "custom");
  EXPECT_EQ(props.getProperty("implementation_id"), "Rec");
  EXPECT_EQ(props.getProperty("max_instance"), "2");
}

TEST_F(ManagerTest, RefusedCreationsSayWhyOnStandardError) {
  startTriggered();
  coil::Properties failing(kFailingProfile);
  ASSERT_TRUE(mgr->registerFactory(failing, newFailingRecorder, deleteRecorder));
  struct Case {
    const char* args;
    const char* error;
  };
  // The rows fail at different stages: finding the factory, parsing the arguments, choosing the
  // context type, and the component's own onInitialize.
  const Case cases[] = {
      {"Nope", "no factory for 'Nope'"},
      {"Rec?broken", "'broken' in 'Rec?broken' is not key=value"},
      {"Rec?exec_cxt.periodic.type=Fast", "unknown execution context type 'Fast'"},
      {"Failing", "onInitialize of 'Failing0' failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mgr->createComponent(c.args), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  // No line starts with Rec0, so the two Rec rows ran neither a callback nor the delete function.
  // In the last row onStartup, onShutdown and onFinalize are all left out.
  EXPECT_EQ(journal.take(), "failing:onInitialize Failing0:deleted")
      << "a failed onInitialize is followed by the delete function alone";
  EXPECT_TRUE(mgr->getComponents().empty());
}

// Options for one start, and the kind and rate in Hz that the first context of a new Rec must then
// have.
struct ContextCase {
  std::vector<std::string> options;  // "@FILE@" stands for a component configuration file
  const char* kind;
  double rate;
};

// Settings are looked up by category and instance name, then by category and type name, then
// without a prefix. With Rec0 at 60 and Rec at 25 the result is 60, although the 25 stands later
// on the command line. A prefix with another category has no effect, so that row keeps 1000.
TEST_F(ManagerTest, ContextTypeAndRateComeFromTheMostSpecificSetting) {
  std::string file =
      writeFile("manager_comp.conf", "exec_cxt.periodic.rate: 40\nfrom.file: yes\n");
  // clang-format off
  const ContextCase cases[] = {
      {{},                                                          "SynchExtTriggerEC",       1000},
      {{"-o", "exec_cxt.periodic.rate:250"},                        "SynchExtTriggerEC",       250},
      {{"-o", "Test.Rec.exec_cxt.periodic.rate:25"},                "SynchExtTriggerEC",       25},
      {{"-o", "Test.Rec.exec_cxt.periodic.type:ExtTrigExecutionContext"},
                                                                    "ExtTrigExecutionContext", 1000},
      {{"-o", "Test.Rec.config_file:@FILE@"},                       "SynchExtTriggerEC",       40},
      {{"-o", "Test.Rec0.exec_cxt.periodic.rate:60",
        "-o", "Test.Rec.exec_cxt.periodic.rate:25"},                "SynchExtTriggerEC",       60},
      {{"-o", "Other.Rec.exec_cxt.periodic.rate:25"},               "SynchExtTriggerEC",       1000},
  };
  // clang-format on
  for (const ContextCase& c : cases) {
    std::vector<std::string> args = c.options;
    std::string shown;
    for (std::string& a : args) {
      // The marker stands at the end of a longer option here, so it is searched for and its 6
      // characters are replaced, leaving the key before it intact.
      std::size_t at = a.find("@FILE@");
      if (at != std::string::npos) {
        a.replace(at, 6, file);
      }
      shown += " " + a;
    }
    SCOPED_TRACE("args:" + shown);
    startTriggered(args);
    RTC::RTObject_impl* comp = mgr->createComponent("Rec");
    ASSERT_NE(comp, nullptr);
    RTC::ExecutionContextBase* ec = comp->getExecutionContextBase(0);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->kind(), c.kind);
    EXPECT_DOUBLE_EQ(ec->get_rate(), c.rate);
    EXPECT_TRUE(ec->is_running());
    // Only the row with the component configuration file expects 40, so the rate picks it out. The
    // other key of that file must reach the component's properties as well.
    if (c.rate == 40) {
      EXPECT_EQ(comp->getProperties().getProperty("from.file"), "yes");
    }
    shutdown();
  }

}

// A rate outside 0.001 to 1000000 Hz (whose period would overflow, or be
// too short to keep) gets the same line and default as one that is no number.
TEST_F(ManagerTest, RateOutsideItsRangeGetsOneLineAndTheDefault) {
  struct Case {
    const char* text;
    double rate;
  };
  const Case cases[] = {
      {"fast", 1000},  {"-5", 1000},   {"nan", 1000},    {"inf", 1000},      {"0", 1000},
      {"1e-12", 1000}, {"1e300", 1000}, {"1000001", 1000}, {"0.001", 0.001}, {"1000000", 1e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The capture covers both the start and the creation, and the text is compared whole, so the
    // message must appear exactly once across the two steps.
    testing::internal::CaptureStderr();
    startTriggered({"-o", std::string("exec_cxt.periodic.rate:") + c.text});
    RTC::RTObject_impl* comp = mgr->createComponent("Rec");
    // Ends the capture before the ASSERT below, which could otherwise leave the test with standard
    // error still redirected.
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(comp, nullptr);
    EXPECT_DOUBLE_EQ(comp->getExecutionContextBase(0)->get_rate(), c.rate);
    // Tells refused rows from accepted ones. This works as long as no accepted row asks for 1000
    // itself; the accepted ones are the two limits, 0.001 and 1000000.
    if (c.rate == 1000) {
      EXPECT_EQ(err, std::string("exec_cxt.periodic.rate: '") + c.text +
                         "' is no rate from 0.001 to 1000000 Hz; using 1000\n");
    } else {
      EXPECT_EQ(err, "");
    }
    shutdown();
  }
}

TEST_F(ManagerTest, ShutdownDeactivatesStopsFinalisesAndDeletesInCreationOrder) {
  startTriggered();
  RTC::RTObject_impl* first = mgr->createComponent("Rec");
  ASSERT_NE(mgr->createComponent("Rec"), nullptr);
  RTC::ExecutionContextBase* ec = first->getExecutionContextBase(0);
  ec->activate_component(first);
  // The tick carries out the requested activation, so Rec0 is active when the shutdown begins.
  // Rec1 was never activated, which is why it has no onDeactivated line below.
  ec->tick();
  journal.take();
  shutdown();
  EXPECT_EQ(journal.take(),
            "Rec0:onDeactivated Rec0:onShutdown Rec0:onFinalize Rec0:deleted "
            "Rec1:onShutdown Rec1:onFinalize Rec1:deleted");
  start({});
  EXPECT_TRUE(mgr->getComponents().empty()) << "a fresh manager";
  EXPECT_TRUE(mgr->getFactoryProfiles().empty());
}

TEST_F(ManagerTest, ShutdownDeactivatesAComponentInTheContextsItWasAddedTo) {
  startTriggered();
  RTC::RTObject_impl* owner = mgr->createComponent("Rec");
  RTC::RTObject_impl* guest = mgr->createComponent("Rec");
  RTC::ExecutionContextBase* ec = owner->getExecutionContextBase(0);
  // The guest now takes part in two contexts: its own, and the owner's, where its id is 1000.
  // Lines with @1000 come from the second.
  ASSERT_EQ(ec->add_component(guest), RTC::RTC_OK);
  ec->activate_component(owner);
  ec->activate_component(guest);
  ec->tick();
  journal.take();
  shutdown();
  // Stopping the owner's context calls onShutdown on both of its members before the owner is
  // finalised. The guest gets a second onShutdown from its own context, and has no onDeactivated
  // there because it was active only in the owner's.
  EXPECT_EQ(journal.take(),
            "Rec0:onDeactivated Rec1:onDeactivated@1000 Rec0:onShutdown Rec1:onShutdown@1000 "
            "Rec0:onFinalize Rec0:deleted Rec1:onShutdown Rec1:onFinalize Rec1:deleted");
}

TEST_F(ManagerTest, ShutdownStopsPeriodicContextsBeforeAnyCallback) {
  // Uses start rather than startTriggered to keep the default periodic type, whose thread runs the
  // component every 2 ms at 500 Hz.
  start({"-o", "exec_cxt.periodic.rate:500"});
  coil::Properties profile(kProfile);
  ASSERT_TRUE(mgr->registerFactory(profile, newRecorder, deleteRecorder));
  RTC::RTObject_impl* comp = mgr->createComponent("Rec");
  ASSERT_NE(comp, nullptr);
  ASSERT_EQ(comp->getExecutionContextBase(0)->kind(), "PeriodicExecutionContext");
  comp->getExecutionContextBase(0)->activate_component(comp);
  // Waits for two executions, so that the shutdown meets a thread that is really running the
  // component.
  ASSERT_TRUE(journal.waitFor("Rec0:onExecute", 2));
  shutdown();
  std::vector<std::string> lines = journal.lines();
  std::vector<std::string> tail;
  bool deactivated = false;
  for (const std::string& line : lines) {
    // Collects everything from the first onDeactivated on. The number of onExecute lines before it
    // depends on timing and is ignored, but one after it would land in tail and fail the
    // comparison.
    deactivated = deactivated || line == "Rec0:onDeactivated";
    if (deactivated) {
      tail.push_back(line);
    }
  }
  EXPECT_EQ(tail, (std::vector<std::string>{"Rec0:onDeactivated", "Rec0:onShutdown",
                                            "Rec0:onFinalize", "Rec0:deleted"}));
}

TEST_F(ManagerTest, TerminateEndsABlockingRunManager) {
  startTriggered();
  ASSERT_TRUE(mgr->activateManager());
  ASSERT_NE(mgr->createComponent("Rec"), nullptr);
  journal.take();
  // The thread gets its own copy of the pointer, so it doesn't read the mgr member of the fixture.
  std::thread stopper([m = mgr] { m->terminate(); });
  mgr->runManager(false);
  stopper.join();
  // terminate has shut the manager down, so TearDown must not do it again.
  mgr = nullptr;
  EXPECT_EQ(journal.take(), "Rec0:onShutdown Rec0:onFinalize Rec0:deleted");
}

// As OpenRTM-aist 1.1's: terminate shuts down on a thread of the manager's
// own, with no run loop started, and join waits for that.
TEST_F(ManagerTest, TerminateShutsDownWithoutARunLoopAndJoinWaitsForIt) {
  startTriggered();
  ASSERT_TRUE(mgr->activateManager());
  ASSERT_NE(mgr->createComponent("Rec"), nullptr);
  journal.take();
  mgr->terminate();
  // The shutdown runs on another thread, so the journal may be compared only after join has
  // returned.
  mgr->join();
  mgr = nullptr;
  EXPECT_EQ(journal.take(), "Rec0:onShutdown Rec0:onFinalize Rec0:deleted");
}

TEST_F(ManagerTest, ShutdownFromTheMainThreadAfterANonBlockingRunManager) {
  startTriggered();
  ASSERT_TRUE(mgr->activateManager());
  ASSERT_NE(mgr->createComponent("Rec"), nullptr);
  // With true the call returns while the run loop goes on elsewhere, which leaves this thread free
  // to call shutdown.
  mgr->runManager(true);
  journal.take();
  shutdown();
  EXPECT_EQ(journal.take(), "Rec0:onShutdown Rec0:onFinalize Rec0:deleted");
}

int g_initCalls = 0;

// Counts its calls in a global because it is passed as a plain function. It registers and creates
// in one go, so the manager must be ready for both when it calls this.
void moduleInit(RTC::Manager* manager) {
  ++g_initCalls;
  coil::Properties profile(kProfile);
  manager->registerFactory(profile, newRecorder, deleteRecorder);
  manager->createComponent("Rec");
}

TEST_F(ManagerTest, ActivateManagerRunsTheModuleInitProcedureOnce) {
  // Doesn't use startTriggered, which would register Rec first and make the registration in
  // moduleInit a duplicate.
  start({"-o", "exec_cxt.periodic.type:SynchExtTriggerEC"});
  g_initCalls = 0;
  mgr->setModuleInitProc(moduleInit);
  EXPECT_TRUE(mgr->activateManager());
  // A repeated activation succeeds as well, but must not run the procedure again.
  EXPECT_TRUE(mgr->activateManager());
  EXPECT_EQ(g_initCalls, 1);
  EXPECT_NE(mgr->getComponent("Rec0"), nullptr);
}

TEST_F(ManagerTest, LoadCallsTheModulesEntryPoint) {
  const std::string module = TEST_MODULE;
  // Cuts off the 3 characters of ".so", for the load at the end that has to add them itself.
  const std::string without_so = module.substr(0, module.size() - 3);
  start({});
  struct Refusal {
    const char* path;
    const char* init;
    // A std::string, unlike its neighbours, because one expected text is put together from the
    // module's path at run time.
    std::string error;
  };
  const Refusal refusals[] = {
      {"/nonexistent/Module.so", "ModuleInit", "load: module '/nonexistent/Module.so' not found"},
      {TEST_MODULE, "NoSuchInit", "has no entry point 'NoSuchInit'"},
      {TEST_MODULE, "RuntimeTestModuleThrowingInit",
       "load: RuntimeTestModuleThrowingInit of '" + module + "' failed: refused"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.init);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mgr->load(r.path, r.init));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(r.error), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
  // Must come before the successful load, to show that none of the refused ones registered a
  // factory.
  EXPECT_TRUE(mgr->getFactoryProfiles().empty());
  ASSERT_TRUE(mgr->load(without_so.c_str(), "RuntimeTestModuleInit")) << "found with .so appended";
  ASSERT_EQ(mgr->getFactoryProfiles().size(), 1u);
  EXPECT_EQ(mgr->getFactoryProfiles()[0].getProperty("implementation_id"), "ModuleComp");
}

TEST_F(ManagerTest, TheRuntimeLogGoesToItsFileOnly) {
  // The %p in the name is replaced by the process id, which the expected path below builds with
  // getpid.
  std::string pattern = testing::TempDir() + "runtime_log_%p.txt";
  std::string file = testing::TempDir() + "runtime_log_" + std::to_string(::getpid()) + ".txt";
  // A file left by an earlier process with the same id could already contain the line searched
  // for.
  std::remove(file.c_str());
  testing::internal::CaptureStdout();
  startTriggered({"-o", "logger.enable:YES", "-o", "logger.file_name:" + pattern, "-o",
                  "logger.log_level:DEBUG"});
  ASSERT_NE(mgr->createComponent("Rec"), nullptr);
  shutdown();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("created Rec0"), std::string::npos) << all;
  // Removed so that the second half can tell whether a manager without logger.enable creates the
  // file again.
  std::remove(file.c_str());

  startTriggered({"-o", "logger.file_name:" + pattern});
  ASSERT_NE(mgr->createComponent("Rec"), nullptr);
  shutdown();
  EXPECT_FALSE(std::ifstream(file).good()) << "logger.enable defaults to NO";
}

}  // namespace
