/*
 * Runs a program with pipes on its standard streams and lets a test talk to it line by line.
 * Reading is done by pump, which polls both output pipes together and appends what arrives to two
 * growing texts; the waiting methods repeat it until their condition holds, a pipe ends or the
 * deadline passes. readLine moves an offset through the standard output text, whereas waitForLine
 * and stdoutText look at all of it, including lines already read. A descriptor of -1 means that
 * the pipe is closed.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

// Opens a close-on-exec pipe whose ends both lie above the standard streams,
// so that moving them onto 0, 1 and 2 in the child never overwrites another
// (a test process may run with a standard stream closed). Returns false when
// it cannot.
bool openPipe(int (&ends)[2]) {
  int raw[2];
  if (::pipe2(raw, O_CLOEXEC) != 0) {
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    ends[i] = raw[i];
    // With standard input closed, pipe2 can return 0. The duplicate then gets the lowest free
    // number from 3 up, still close-on-exec. If it stayed at 0, dup2 onto itself would leave that
    // flag set and exec would close the stream.
    if (raw[i] <= STDERR_FILENO) {
      ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(raw[i]);
    }
  }
  return ends[0] >= 0 && ends[1] >= 0;
}

// Resetting the descriptor makes a second call harmless and keeps a reused number from being
// closed by mistake.
void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Returns the test's environment with the entries of overrides in place of
// those of the same name.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // The name keeps its equals sign, so an override LANG=C replaces LANG but leaves LANGUAGE
    // alone.
    const std::string name = text.substr(0, text.find('=') + 1);
    const bool replaced =
        std::any_of(overrides.begin(), overrides.end(),
                    [&](const std::string& o) { return o.compare(0, name.size(), name) == 0; });
    if (!replaced) {
      merged.push_back(text);
    }
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

// The pointers lead into strings, which must stay alive and unchanged until execve; the final null
// ends the list as execve requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& s : strings) {
    list.push_back(s.data());
  }
  list.push_back(nullptr);
  return list;
}

// The added newline lets the first line match too. "ready" is not found in "already", nor while
// its own end of line has yet to arrive.
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int stop_signal)
    : ChildProcess(argv, Options{stop_signal, {}, false}) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options)
    : m_options(options) {
  // A child that died must not take the test down with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  // Built before fork: the child may only exec.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = mergedEnvironment(options.environment);
  std::vector<char*> arg_list = pointers(args);
  std::vector<char*> env_list = pointers(env);
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (args.empty() || !openPipe(in) || !openPipe(out) || !openPipe(err)) {
    // All ends start at -1, so this closes just those that were opened. m_pid stays -1, and
    // readLine then answers "<eof>" at once.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      closeFd(fd);
    }
    return;
  }
  m_pid = ::fork();
  if (m_pid == 0) {
    if (options.ownProcessGroup) {
      ::setpgid(0, 0);
    }
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(arg_list[0], arg_list.data(), env_list.data());
    ::_exit(127);
  }
  if (m_pid > 0 && options.ownProcessGroup) {
    // Also here, so that the group exists before the first signal.
    ::setpgid(m_pid, m_pid);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's ends are closed in the parent by now; a write end left open here would keep the
  // output pipes from ever reaching their end.
  m_in = in[1];
  m_out = out[0];
  m_err = err[0];
}

ChildProcess::~ChildProcess() {
  closeInput();
  if (m_options.stopSignal != 0) {
    kill(m_options.stopSignal);
  }
  if (m_pid > 0 && !waitExit(kWait)) {
    kill(SIGKILL);
    waitExit(kWait);
  }
  closeFd(m_out);
  closeFd(m_err);
}

void ChildProcess::send(const std::string& line) {
  const std::string text = line + "\n";
  // With SIGPIPE ignored, writing to a child that has gone fails with an error instead. Closing
  // the input makes later sends do nothing.
  if (m_in >= 0 && ::write(m_in, text.data(), text.size()) < 0) {
    closeInput();
  }
}

// Takes the next unread line as the answer, so earlier output must have been read first.
std::string ChildProcess::ask(const std::string& line) {
  send(line);
  return readLine();
}

void ChildProcess::closeInput() { closeFd(m_in); }

std::string ChildProcess::readLine(std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    // Buffered text is searched before the end and the deadline are checked, so complete lines are
    // still delivered after the child has closed its output. From "ready\nticked\n" the first call
    // returns "ready" and moves the offset to 6.
    const std::size_t nl = m_outText.find('\n', m_readAt);
    if (nl != std::string::npos) {
      std::string line = m_outText.substr(m_readAt, nl - m_readAt);
      m_readAt = nl + 1;
      return line;
    }
    if (m_out < 0) {
      return "<eof>";
    }
    if (Clock::now() >= deadline) {
      return "<timeout>";
    }
    pump(deadline);
  }
}

bool ChildProcess::waitForLine(const std::string& line, std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  while (!hasLine(m_outText, line)) {
    if (m_out < 0 || Clock::now() >= deadline) {
      return false;
    }
    pump(deadline);
  }
  return true;
}

bool ChildProcess::waitOutputEnd(std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  while (m_out >= 0) {
    if (Clock::now() >= deadline) {
      return false;
    }
    pump(deadline);
  }
  return true;
}

bool ChildProcess::waitStderr(const std::string& fragment, std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  drain();
  while (m_errText.find(fragment) == std::string::npos) {
    if (m_err < 0 || Clock::now() >= deadline) {
      return false;
    }
    pump(deadline);
  }
  return true;
}

std::string ChildProcess::stdoutText() {
  drain();
  return m_outText;
}

std::string ChildProcess::stderrText() {
  drain();
  return m_errText;
}

void ChildProcess::kill(int sig) {
  // After reaping, the system may give the same PID to another process, so no signal is sent any
  // more.
  if (m_pid > 0 && !m_exited) {
    ::kill(m_options.ownProcessGroup ? -m_pid : m_pid, sig);
  }
}

bool ChildProcess::waitExit(std::chrono::milliseconds wait) {
  // A child can be reaped only once; later calls rely on the remembered result.
  if (m_exited) {
    return true;
  }
  if (m_pid <= 0) {
    return false;
  }
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_exited = true;
      m_status = status;
      // Output written just before the exit is still in the pipes and is collected here.
      drain();
      return true;
    }
    const Clock::time_point now = Clock::now();
    if (r < 0 || now >= deadline) {
      return false;
    }
    // Keeps the pipes drained meanwhile, so that the child can write on.
    pump(std::min(deadline, now + std::chrono::milliseconds(10)));
  }
}

bool ChildProcess::pump(Clock::time_point deadline) {
  pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
  // A negative timeout would make poll wait forever, so a deadline already passed becomes 0.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // With both pipes closed this only sleeps until the deadline.
  const int ready = ::poll(fds, 2, static_cast<int>(std::max<decltype(left)>(left, 0)));
  if (ready <= 0) {
    return false;
  }
  int* handles[2] = {&m_out, &m_err};
  std::string* texts[2] = {&m_outText, &m_errText};
  for (int i = 0; i < 2; ++i) {
    // poll ignores negative descriptors and leaves their revents at 0. A hang-up also counts as an
    // event: read then returns what is left and finally 0, which closes the pipe.
    if (*handles[i] < 0 || fds[i].revents == 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(*handles[i], buffer, sizeof buffer);
    if (n > 0) {
      texts[i]->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      closeFd(*handles[i]);
    }
  }
  return true;
}

void ChildProcess::drain() {
  while ((m_out >= 0 || m_err >= 0) && pump(Clock::now())) {
  }
}
