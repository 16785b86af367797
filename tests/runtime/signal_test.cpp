// SIGINT and SIGTERM shut a real process down in order; a second signal
// during the shutdown ends it at once; a manager still running at exit shuts
// down then. Also -h, which ends the process.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

// Applies to each wait separately: a test with three waits in a row allows up to 60 seconds in
// total.
constexpr std::chrono::seconds kWait(20);

// The child process, run with mode and then option, passed to its manager;
// killed by PID when the test ends early.
class SignalChild : public ChildProcess {
 public:
  // The child's main takes mode for itself and passes option on to Manager::init. SIGKILL cannot
  // be caught, so it also ends a child blocked in onFinalize.
  SignalChild(const char* mode, const char* option = "-oexec_cxt.periodic.rate:200")
      : ChildProcess({SIGNAL_CHILD, mode, option}, SIGKILL) {}
};

// Returns the lines of text after the one equal to from.
std::vector<std::string> linesAfter(const std::string& text, const std::string& from) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool seen = false;
  for (std::string line; std::getline(in, line);) {
    if (seen) {
      lines.push_back(line);
    }
    // Updated after the push, so the matching line itself is left out. If no line matches, the
    // result is empty.
    seen = seen || line == from;
  }
  return lines;
}

class SignalShutdownTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalShutdownTest, ShutsDownInOrderAndExitsZero) {
  SignalChild child("normal");
  ASSERT_TRUE(child.started());
  // onActivated prints this line, so the signal finds an active component and onDeactivated has to
  // follow.
  ASSERT_TRUE(child.waitForLine("running", kWait)) << child.stdoutText();
  child.kill(GetParam());
  // The output must have ended before it is compared, or the last lines could be missing from the
  // text.
  ASSERT_TRUE(child.waitOutputEnd(kWait)) << child.stdoutText();
  ASSERT_TRUE(child.waitExit(kWait)) << "no exit: " << child.stdoutText();
  int status = child.exitStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // Comparing the whole list checks the order and also that no callback runs twice.
  EXPECT_EQ(linesAfter(child.stdoutText(), "running"),
            (std::vector<std::string>{"onDeactivated", "onShutdown", "onFinalize", "deleted",
                                      "runManager returned"}))
      << child.stdoutText();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalShutdownTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           // Names the cases after their signals; without this, gtest would number
                           // them 0 and 1.
                           return signal.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST(SignalShutdown, ASecondSignalDuringShutdownEndsTheProcessAtOnce) {
  SignalChild child("hang");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForLine("running", kWait)) << child.stdoutText();
  child.kill(SIGINT);
  // Printed just before the endless pause loop, so the second signal arrives while the shutdown is
  // stuck and cannot finish by itself.
  ASSERT_TRUE(child.waitForLine("finalizing", kWait)) << child.stdoutText();
  child.kill(SIGINT);
  ASSERT_TRUE(child.waitExit(kWait)) << "still running: " << child.stdoutText();
  int status = child.exitStatus();
  // The process has to die from the signal itself, not exit with a code.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_EQ(child.stdoutText().find("runManager returned"), std::string::npos);
}

TEST(SignalShutdown, ShutdownRacingTheRunLoopsOwnShutdownEnds) {
  SignalChild child("terminate");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitExit(kWait)) << "still running: " << child.stdoutText();
  int status = child.exitStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_TRUE(child.waitOutputEnd(kWait)) << child.stdoutText();
  // A single "deleted" shows that the two competing shutdowns destroy the component once, and its
  // place before "shutdown returned" that shutdown waits for this. Earlier lines are not compared,
  // since main does not wait for the activation in this mode.
  EXPECT_EQ(linesAfter(child.stdoutText(), "onFinalize"),
            (std::vector<std::string>{"deleted", "shutdown returned"}))
      << child.stdoutText();
}

TEST(ProcessExit, AManagerStillRunningAtExitShutsDownInOrder) {
  SignalChild child("exit");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitExit(kWait)) << "still running: " << child.stdoutText();
  int status = child.exitStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_TRUE(child.waitOutputEnd(kWait)) << child.stdoutText();
  std::vector<std::string> after = linesAfter(child.stdoutText(), "main returns");
  // Guards the iterator arithmetic below, which would start before the beginning of a shorter
  // list.
  ASSERT_GE(after.size(), 3u) << child.stdoutText();
  // Only the tail is fixed, because main may return before the component has been activated, and
  // other callbacks may then print after "main returns".
  EXPECT_EQ(std::vector<std::string>(after.end() - 3, after.end()),
            (std::vector<std::string>{"onShutdown", "onFinalize", "deleted"}))
      << child.stdoutText();
}

TEST(CommandLineHelp, PrintsTheUsageAndEndsTheProcess) {
  SignalChild child("normal", "-h");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitOutputEnd(kWait)) << child.stdoutText();
  ASSERT_TRUE(child.waitExit(kWait)) << "still running: " << child.stdoutText();
  int status = child.exitStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // Searching backwards from position 0 can match only at the very start, so nothing may be
  // printed before the usage.
  EXPECT_EQ(child.stdoutText().rfind("Usage:", 0), 0u) << child.stdoutText();
  // The component is created by moduleInit, so the absence of its first callback shows that the
  // process ended before that point.
  EXPECT_EQ(child.stdoutText().find("onInitialize"), std::string::npos);
}

}  // namespace
