// SIGINT and SIGTERM shut a real process down in order; a second signal
// during the shutdown ends it at once. Also -h, which ends the process.
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::chrono::seconds kWait(20);

// The child process with its standard output on a pipe; killed by PID when
// the test ends early.
class ChildProcess {
 public:
  // Runs the child with mode and then option, passed to its manager.
  ChildProcess(const char* mode, const char* option = "-oexec_cxt.periodic.rate:200") {
    int fds[2];
    if (::pipe(fds) != 0) {
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl(SIGNAL_CHILD, SIGNAL_CHILD, mode, option, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    m_out = fds[0];
  }

  ~ChildProcess() {
    if (m_pid > 0 && !m_reaped) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) {
      ::close(m_out);
    }
  }

  bool started() const { return m_pid > 0 && m_out >= 0; }
  void signal(int sig) { ::kill(m_pid, sig); }

  // Reads output until a line equal to want has arrived (or, with want
  // empty, until the end of the output); false when the time is up first.
  bool readUntil(const std::string& want) {
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (true) {
      if (!want.empty() && hasLine(want)) {
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return false;
      }
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        continue;
      }
      char buf[256];
      ssize_t n = ::read(m_out, buf, sizeof(buf));
      if (n <= 0) {
        return want.empty() || hasLine(want);
      }
      m_text.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Returns the lines after the one equal to from.
  std::vector<std::string> linesAfter(const std::string& from) const {
    std::vector<std::string> lines;
    std::istringstream in(m_text);
    bool seen = false;
    for (std::string line; std::getline(in, line);) {
      if (seen) {
        lines.push_back(line);
      }
      seen = seen || line == from;
    }
    return lines;
  }

  // Returns the wait status, or -1 when the child has not ended in time.
  int waitExit() {
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      pid_t r = ::waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) {
        m_reaped = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  const std::string& text() const { return m_text; }

 private:
  bool hasLine(const std::string& want) const {
    std::istringstream in(m_text);
    for (std::string line; std::getline(in, line);) {
      if (line == want && in.good()) {
        return true;
      }
    }
    return false;
  }

  pid_t m_pid = -1;
  int m_out = -1;
  bool m_reaped = false;
  std::string m_text;
};

class SignalShutdownTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalShutdownTest, ShutsDownInOrderAndExitsZero) {
  ChildProcess child("normal");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("running")) << child.text();
  child.signal(GetParam());
  ASSERT_TRUE(child.readUntil("")) << child.text();
  int status = child.waitExit();
  ASSERT_NE(status, -1) << "no exit: " << child.text();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(child.linesAfter("running"),
            (std::vector<std::string>{"onDeactivated", "onShutdown", "onFinalize", "deleted",
                                      "runManager returned"}))
      << child.text();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalShutdownTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST(SignalShutdown, ASecondSignalDuringShutdownEndsTheProcessAtOnce) {
  ChildProcess child("hang");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("running")) << child.text();
  child.signal(SIGINT);
  ASSERT_TRUE(child.readUntil("finalizing")) << child.text();
  child.signal(SIGINT);
  int status = child.waitExit();
  ASSERT_NE(status, -1) << "still running: " << child.text();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_EQ(child.text().find("runManager returned"), std::string::npos);
}

TEST(SignalShutdown, ShutdownRacingTheRunLoopsOwnShutdownEnds) {
  ChildProcess child("terminate");
  ASSERT_TRUE(child.started());
  int status = child.waitExit();
  ASSERT_NE(status, -1) << "still running: " << child.text();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_TRUE(child.readUntil("")) << child.text();
  EXPECT_EQ(child.linesAfter("onFinalize"),
            (std::vector<std::string>{"deleted", "shutdown returned"}))
      << child.text();
}

TEST(CommandLineHelp, PrintsTheUsageAndEndsTheProcess) {
  ChildProcess child("normal", "-h");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("")) << child.text();
  int status = child.waitExit();
  ASSERT_NE(status, -1) << "still running: " << child.text();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(child.text().rfind("Usage:", 0), 0u) << child.text();
  EXPECT_EQ(child.text().find("onInitialize"), std::string::npos);
}

}  // namespace
