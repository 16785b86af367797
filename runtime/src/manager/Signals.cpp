/*
 * Turns SIGINT and SIGTERM into a byte on a descriptor, because a handler may only make
 * async-signal-safe calls such as write. Handler and normal code share two atomics: the
 * descriptor, -1 for none, and the flag that chooses between waking the reader and ending the
 * process.
 */
#include "Signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace RTC {
namespace detail {
namespace {

std::atomic<bool> g_shuttingDown{false};
std::atomic<int> g_wakeFd{-1};
struct sigaction g_oldInt;
struct sigaction g_oldTerm;
bool g_handlersInstalled = false;

void onSignal(int sig) {
  // The raised signal stays blocked until this handler returns; then the default action ends the
  // process.
  if (g_shuttingDown.exchange(true)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  int fd = g_wakeFd.load();
  if (fd >= 0) {
    char c = 's';
    ssize_t n = ::write(fd, &c, 1);
    static_cast<void>(n);
  }
}

}  // namespace

void installSignalHandlers(int wake_fd) {
  g_shuttingDown = false;
  g_wakeFd = wake_fd;
  if (g_handlersInstalled) {
    return;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &g_oldInt);
  ::sigaction(SIGTERM, &sa, &g_oldTerm);
  g_handlersInstalled = true;
}

void restoreSignalHandlers() {
  g_wakeFd = -1;
  if (!g_handlersInstalled) {
    return;
  }
  ::sigaction(SIGINT, &g_oldInt, nullptr);
  ::sigaction(SIGTERM, &g_oldTerm, nullptr);
  g_handlersInstalled = false;
}

void signalsEndProcess() { g_shuttingDown = true; }

}  // namespace detail
}  // namespace RTC
