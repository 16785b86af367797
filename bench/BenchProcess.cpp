#include "BenchProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

BenchProcess::BenchProcess(const std::vector<std::string>& argv) {
  // A child that died must not end this process through SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  int in[2];
  int out[2];
  // O_CLOEXEC keeps these ends out of children started later, where an inherited write end would
  // hide the end of output. dup2 clears the flag on descriptors 0 and 1.
  if (::pipe2(in, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  m_pid = ::fork();
  if (m_pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  m_in = in[1];
  m_out = out[0];
  // A throwing constructor runs no destructor, so the two ends still open are closed here.
  if (m_pid < 0) {
    ::close(m_in);
    ::close(m_out);
    throw std::runtime_error("fork failed");
  }
}

BenchProcess::~BenchProcess() {
  long ignored = 0;
  finish(kStopWait, ignored);
}

bool BenchProcess::readLine(std::string& line, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // One read may bring several lines; the rest wait here and are returned even after the pipe
    // has closed. A last piece without a newline is not returned.
    const std::size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      return true;
    }
    if (m_out < 0) {
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd p{m_out, POLLIN, 0};
    // A time-out or an interrupted poll goes round again, and the deadline check above ends the
    // wait.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(m_out, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(m_out);
      m_out = -1;
      continue;
    }
    m_pending.append(buffer, static_cast<std::size_t>(n));
  }
}

bool BenchProcess::writeLine(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (m_in >= 0 && done < text.size()) {
    const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return done == text.size();
}

bool BenchProcess::finish(std::chrono::milliseconds limit, long& max_rss_kib) {
  if (m_pid <= 0) {
    return false;
  }
  if (m_in >= 0) {
    ::close(m_in);
    m_in = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  while ((done = ::wait4(m_pid, &status, WNOHANG, &usage)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool clean = done == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Zero means still running at the deadline. The second wait4 blocks until the killed child is
  // reaped, and fills usage.
  if (done == 0) {
    ::kill(m_pid, SIGKILL);
    ::wait4(m_pid, &status, 0, &usage);
    clean = false;
  }
  max_rss_kib = usage.ru_maxrss;
  m_pid = -1;
  if (m_out >= 0) {
    ::close(m_out);
    m_out = -1;
  }
  return clean;
}

std::string executablePath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "quorvex_bench";
}

std::string executableDirectory() {
  const std::string self = executablePath();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0: the result is empty.
  return self.substr(0, self.rfind('/') + 1);
}
