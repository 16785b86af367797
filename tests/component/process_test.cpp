// The executable as a child process: start-up, shutdown on SIGINT, the
// start-up failure, and the command line reaching the manager.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

constexpr std::chrono::seconds kLimit(20);

// The executable with options; killed (SIGKILL) and reaped on destruction if
// it is still running.
class Child : public ChildProcess {
 public:
  explicit Child(const std::vector<std::string>& args) : ChildProcess(args, SIGKILL) {}
};

std::vector<std::string> command(std::vector<std::string> options) {
  std::vector<std::string> args = {QUORVEX_COMP_EXE, "-f", QUORVEX_TEST_CONF};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

TEST(Process, StartsInitializesAndExitsCleanlyOnSigint) {
  Child child(command({}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForLine("onInitialize execution", kLimit))
      << "stdout:\n" << child.stdoutText() << "stderr:\n" << child.stderrText();
  child.kill(SIGINT);
  ASSERT_TRUE(child.waitExit(kLimit)) << child.stdoutText();
  int status = child.exitStatus();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(std::string::npos, child.stderrText().find("Component create failed."));
}

// The preloaded module creates the one instance the profile allows before
// the executable's module init procedure tries.
TEST(Process, AbortsWhenTheInstanceCannotBeCreated) {
  Child child(command({"-o", "manager.modules.load_path:" QUORVEX_MODULE_DIR,
                       "-o", "manager.modules.preload:" QUORVEX_MODULE_NAME}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitExit(kLimit)) << child.stdoutText() << child.stderrText();
  int status = child.exitStatus();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(SIGABRT, WTERMSIG(status));
  EXPECT_NE(std::string::npos, child.stderrText().find("Component create failed.\n"))
      << child.stderrText();
  // The module's instance was initialised; the refused one never was.
  EXPECT_EQ("onInitialize execution\n", child.stdoutText());
}

// An endpoint on an address of no interface here (TEST-NET-1): the ORB
// cannot listen, so the manager cannot be activated and nothing is created.
TEST(Process, ExitsWithAFailingStatusWhenTheManagerCannotBeActivated) {
  Child child(command({"-o", "corba.endpoints:192.0.2.1:2810"}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitExit(kLimit)) << child.stdoutText() << child.stderrText();
  int status = child.exitStatus();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos,
            child.stderrText().find(
                "rtc_3DQuorvexControlComp: the manager could not be activated; exiting\n"))
      << child.stderrText();
  EXPECT_EQ("", child.stdoutText());
}

// Options the program does not interpret reach the manager: preactivation
// makes the instance active, with the periodic context of the test
// configuration running it.
TEST(Process, PassesTheCommandLineToTheManager) {
  Child child(command(
      {"-o", "manager.components.preactivation:rtc_3DQuorvexControl0"}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForLine("onActivated execution", kLimit))
      << "stdout:\n" << child.stdoutText() << "stderr:\n" << child.stderrText();
  child.kill(SIGINT);
  ASSERT_TRUE(child.waitExit(kLimit));
  int status = child.exitStatus();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
