// demo_results OUT_DIR: passes the control component's standard output
// through, line by line, and keeps the results page's data in OUT_DIR
// current (ResultsPage.h): results.js is rewritten when a line makes an
// event or a job folder gets its summary, at most every kRefresh, and once
// more when the input ends (the demo has ended). demo/run.sh puts it behind
// rtc_3DQuorvexControlComp.
//
// SIGINT and SIGTERM are ignored, so that Ctrl-C, which reaches the whole
// pipeline, ends only the manager; this program ends with its output. When
// its own output closes it goes on reading, so the manager is never stopped
// by a broken pipe.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "ControlLog.h"
#include "ResultsPage.h"

namespace {

constexpr int kRefreshMs = 500;

// Writes everything it can; a closed output loses the text, nothing else.
void passOn(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo_results OUT_DIR < control component's lines" << std::endl;
    return 2;
  }
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);

  demo::ControlLog log;
  demo::ResultsPage page(argv[1], unixNow());
  page.write(log.events(), true, unixNow());

  std::string pending;
  bool changed = false, ended = false;
  auto last = std::chrono::steady_clock::now();
  while (!ended) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&fd, 1, kRefreshMs);
    if (ready < 0 && errno != EINTR) {
      break;
    }
    if (ready > 0) {
      char buf[4096];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        ended = n == 0 || errno != EINTR;
      } else {
        passOn(buf, static_cast<std::size_t>(n));
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
          changed = log.line(unixNow(), pending.substr(0, eol)) || changed;
          pending.erase(0, eol + 1);
        }
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::milliseconds(kRefreshMs) || ended) {
      last = now;
      changed = page.collectJobs() || changed;
      if (changed || ended) {
        page.write(log.events(), !ended, unixNow());
        changed = false;
      }
    }
  }
  return 0;
}
