// A child process with pipes on its standard streams, for tests that drive a
// real process. Every wait is bounded; the destructor ends the child (closing
// its input, then SIGKILL by PID if it has not exited) and reaps it.
#ifndef SERVICES_TEST_CHILDPROCESS_H
#define SERVICES_TEST_CHILDPROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
 public:
  static constexpr std::chrono::milliseconds kWait{10000};

  // stop_signal 0: the child ends when its standard input closes; else it is
  // sent stop_signal when the object goes.
  explicit ChildProcess(const std::vector<std::string>& argv, int stop_signal = 0)
      : m_stopSignal(stop_signal) {
    // A child that died must not take the test down with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    // Built before fork: the child may only exec.
    std::vector<char*> args;
    for (const std::string& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        ::close(fd);
      }
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    ::fcntl(m_err, F_SETFL, O_NONBLOCK);
  }

  ~ChildProcess() {
    closeInput();
    if (m_stopSignal != 0) {
      kill(m_stopSignal);
    }
    if (m_pid > 0 && !waitExit(kWait)) {
      kill(SIGKILL);
      waitExit(kWait);
    }
    for (int fd : {m_out, m_err}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return m_pid; }

  void send(const std::string& line) {
    std::string text = line + "\n";
    if (m_in >= 0 && ::write(m_in, text.data(), text.size()) < 0) {
      closeInput();
    }
  }

  void closeInput() {
    if (m_in >= 0) {
      ::close(m_in);
      m_in = -1;
    }
  }

  // Returns the next line of standard output without its end of line, or
  // "<timeout>" / "<eof>".
  std::string readLine(std::chrono::milliseconds wait = kWait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::size_t nl = m_outBuffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_outBuffer.substr(0, nl);
        m_outBuffer.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return "<timeout>";
      }
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        continue;
      }
      char buf[4096];
      ssize_t n = ::read(m_out, buf, sizeof buf);
      if (n <= 0) {
        return "<eof>";
      }
      m_outBuffer.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Waits until standard error holds fragment; returns false when it does
  // not within wait.
  bool waitStderr(const std::string& fragment, std::chrono::milliseconds wait = kWait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (stderrText().find(fragment) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return false;
      }
      pollfd p{m_err, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0 && (p.revents & POLLIN) == 0) {
        return false;
      }
    }
    return true;
  }

  // Sends one command and returns its answer line.
  std::string ask(const std::string& line) {
    send(line);
    return readLine();
  }

  // Returns what the child has written on standard error so far (all of it
  // once the child has exited).
  std::string stderrText() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(m_err, buf, sizeof buf)) > 0) {
      m_errText.append(buf, static_cast<std::size_t>(n));
    }
    return m_errText;
  }

  void kill(int sig) {
    if (m_pid > 0 && !m_exited) {
      ::kill(m_pid, sig);
    }
  }

  // Waits for the child's exit; returns false when it is still running.
  bool waitExit(std::chrono::milliseconds wait) {
    if (m_exited) {
      return true;
    }
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) {
        m_exited = true;
        m_status = status;
        return true;
      }
      if (r < 0 || std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      ::usleep(10000);
    }
  }

  int exitStatus() const { return m_status; }

 private:
  int m_stopSignal;
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_err = -1;
  bool m_exited = false;
  int m_status = 0;
  std::string m_outBuffer;
  std::string m_errText;
};

#endif
