// A child process with pipes on its three standard streams, for tests that
// drive a real process. Both output pipes are read together whenever the
// test waits for anything, so a child that writes much on one of them never
// blocks while the test waits on the other. Every wait is bounded. The
// destructor closes the child's input, sends the stop signal if there is
// one, and kills the child (SIGKILL, by PID or process group) when it has
// not exited within kWait, and reaps it.
#ifndef QUORVEX_TESTS_SUPPORT_CHILDPROCESS_H
#define QUORVEX_TESTS_SUPPORT_CHILDPROCESS_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class ChildProcess {
 public:
  static constexpr std::chrono::milliseconds kWait{10000};

  struct Options {
    // 0: the child ends when its standard input closes; else it is sent
    // this signal when the object goes.
    int stopSignal = 0;
    // NAME=value entries that replace or add to the test's own environment.
    std::vector<std::string> environment;
    // The child leads a process group of its own, and every signal goes to
    // the whole group, so that what it starts in turn goes with it.
    bool ownProcessGroup = false;
  };

  // Runs argv[0] (a path) with argv.
  explicit ChildProcess(const std::vector<std::string>& argv, int stop_signal = 0);
  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Returns false when the pipes or the process could not be made.
  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  // Writes line and an end of line to the child's standard input.
  void send(const std::string& line);
  // Sends one command and returns its answer line.
  std::string ask(const std::string& line);
  void closeInput();

  // Returns the next line of standard output without its end of line, or
  // "<timeout>" / "<eof>".
  std::string readLine(std::chrono::milliseconds wait = kWait);
  // Returns true once standard output holds line as a whole line; false when
  // the child closes its output or wait passes first.
  bool waitForLine(const std::string& line, std::chrono::milliseconds wait = kWait);
  // Returns true once the child has closed its standard output; false when
  // wait passes first.
  bool waitOutputEnd(std::chrono::milliseconds wait = kWait);
  // Returns true once standard error holds fragment; false when the child
  // closes its standard error or wait passes first.
  bool waitStderr(const std::string& fragment, std::chrono::milliseconds wait = kWait);

  // Return what the child has written so far (all of it once waitExit has
  // returned true).
  std::string stdoutText();
  std::string stderrText();

  // Sends sig to the child (or its group) unless it has been reaped.
  void kill(int sig);
  // Waits for the child's exit and reaps it; returns false when it is still
  // running after wait.
  bool waitExit(std::chrono::milliseconds wait = kWait);
  // The wait status once waitExit has returned true.
  int exitStatus() const { return m_status; }

 private:
  using Clock = std::chrono::steady_clock;

  // Waits until deadline for data on the open output pipes and reads what
  // came, closing a pipe at its end. Returns false when no pipe is open or
  // nothing came in time.
  bool pump(Clock::time_point deadline);
  // Reads what the output pipes hold now, without waiting.
  void drain();

  Options m_options;
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_err = -1;
  bool m_exited = false;
  int m_status = 0;
  std::string m_outText;
  std::size_t m_readAt = 0;
  std::string m_errText;
};

#endif
