// The executable as a child process: start-up, shutdown on SIGINT, the
// start-up failure, and the command line reaching the manager.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kLimit(20);

// A child with its standard output and error on pipes. Killed (SIGKILL) and
// reaped on destruction if it is still running.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      return;
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
  }

  ~Child() {
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      int status;
      waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0) close(m_out);
    if (m_err >= 0) close(m_err);
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return m_pid > 0; }
  void signal(int sig) { kill(m_pid, sig); }

  // Returns true once standard output holds line as a whole line; false when
  // the child closes its output or the limit passes first.
  bool waitForLine(const std::string& line) {
    const Clock::time_point deadline = Clock::now() + kLimit;
    while (!hasLine(m_outText, line)) {
      if (!pump(deadline)) {
        return hasLine(m_outText, line);
      }
    }
    return true;
  }

  // Reads both pipes to their end and reaps the child. Returns false when
  // the limit passes first (the destructor then kills the child).
  bool waitExit(int& status) {
    const Clock::time_point deadline = Clock::now() + kLimit;
    while (pump(deadline)) {
    }
    if (m_out >= 0 || m_err >= 0) {
      return false;
    }
    while (Clock::now() < deadline) {
      const pid_t done = waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_reaped = true;
        return true;
      }
      poll(nullptr, 0, 10);
    }
    return false;
  }

  const std::string& out() const { return m_outText; }
  const std::string& err() const { return m_errText; }

 private:
  static bool hasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  }

  // Reads what arrives on either pipe until the deadline. Returns false
  // when both pipes are closed or the deadline has passed.
  bool pump(Clock::time_point deadline) {
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if ((m_out < 0 && m_err < 0) || left.count() <= 0) {
      return false;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    readInto(fds[0], m_out, m_outText);
    readInto(fds[1], m_err, m_errText);
    return true;
  }

  static void readInto(const pollfd& fd, int& handle, std::string& text) {
    if (handle < 0 || fd.revents == 0) {
      return;
    }
    char buffer[4096];
    const ssize_t n = read(handle, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else {
      close(handle);
      handle = -1;
    }
  }

  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_out = -1;
  int m_err = -1;
  std::string m_outText;
  std::string m_errText;
};

std::vector<std::string> command(std::vector<std::string> options) {
  std::vector<std::string> args = {QUORVEX_COMP_EXE, "-f", QUORVEX_TEST_CONF};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

TEST(Process, StartsInitializesAndExitsCleanlyOnSigint) {
  Child child(command({}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForLine("onInitialize execution"))
      << "stdout:\n" << child.out() << "stderr:\n" << child.err();
  child.signal(SIGINT);
  int status = 0;
  ASSERT_TRUE(child.waitExit(status)) << child.out();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(std::string::npos, child.err().find("Component create failed."));
}

// The preloaded module creates the one instance the profile allows before
// the executable's module init procedure tries.
TEST(Process, AbortsWhenTheInstanceCannotBeCreated) {
  Child child(command({"-o", "manager.modules.load_path:" QUORVEX_MODULE_DIR,
                       "-o", "manager.modules.preload:" QUORVEX_MODULE_NAME}));
  ASSERT_TRUE(child.started());
  int status = 0;
  ASSERT_TRUE(child.waitExit(status)) << child.out() << child.err();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(SIGABRT, WTERMSIG(status));
  EXPECT_NE(std::string::npos, child.err().find("Component create failed.\n"))
      << child.err();
  // The module's instance was initialised; the refused one never was.
  EXPECT_EQ("onInitialize execution\n", child.out());
}

// Options the program does not interpret reach the manager: preactivation
// makes the instance active, with the periodic context of the test
// configuration running it.
TEST(Process, PassesTheCommandLineToTheManager) {
  Child child(command(
      {"-o", "manager.components.preactivation:rtc_3DQuorvexControl0"}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForLine("onActivated execution"))
      << "stdout:\n" << child.out() << "stderr:\n" << child.err();
  child.signal(SIGINT);
  int status = 0;
  ASSERT_TRUE(child.waitExit(status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
