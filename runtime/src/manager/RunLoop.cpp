// The run loop and the end of a manager: runManager, terminate, join and
// shutdown. The loop reads the manager's wake pipe, to which the signal
// handlers and terminate write 's' (shut down) and shutdown writes 'q' (a
// shutdown runs elsewhere: stop waiting).
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "Contexts.h"
#include "Hooks.h"
#include "Log.h"
#include "ManagerImpl.h"
#include "Rebinder.h"
#include "Signals.h"

namespace RTC {

void Manager::Impl::runLoop(Manager& self) {
  for (;;) {
    char c = 0;
    ssize_t n = ::read(wake[0], &c, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0 || c == 'q') {
      return;
    }
    if (c == 's') {
      self.shutdown();
      return;
    }
  }
}

void Manager::Impl::wakeLoop(char c) {
  ssize_t n = ::write(wake[1], &c, 1);
  static_cast<void>(n);
}

// Claims the shutdown for the calling thread; false when another call has
// claimed it already (then it waits for that shutdown to end, unless the
// caller is the thread running it or the run loop's thread, which the
// shutting-down thread joins).
bool Manager::Impl::beginShutdown() {
  std::unique_lock<std::mutex> lock(phaseMutex);
  if (phase == Phase::Running) {
    phase = Phase::ShuttingDown;
    shutdownThread = std::this_thread::get_id();
    return true;
  }
  bool on_watcher = watcher.joinable() && watcher.get_id() == std::this_thread::get_id();
  if (shutdownThread != std::this_thread::get_id() && !on_watcher) {
    phaseChanged.wait(lock, [&] { return phase == Phase::Done; });
  }
  return false;
}

// Another thread waiting in the run loop stops waiting; the run loop's own
// thread ends.
void Manager::Impl::endRunLoop() {
  wakeLoop('q');
  if (watcher.joinable() && watcher.get_id() != std::this_thread::get_id()) {
    watcher.join();
  }
}

// Notifies under the lock, so that a thread that has seen Done may delete
// the manager at once.
void Manager::Impl::finishShutdown() {
  std::lock_guard<std::mutex> lock(phaseMutex);
  phase = Phase::Done;
  phaseChanged.notify_all();
}

void Manager::Impl::awaitShutdownEnd() {
  std::unique_lock<std::mutex> lock(phaseMutex);
  phaseChanged.wait(lock, [&] { return phase != Phase::ShuttingDown; });
}

void Manager::runManager(bool no_block) {
  if (no_block) {
    std::lock_guard<std::mutex> lock(m_impl->phaseMutex);
    if (m_impl->phase == Impl::Phase::Running && !m_impl->watcher.joinable()) {
      m_impl->watcher = std::thread([this] { m_impl->runLoop(*this); });
    }
    return;
  }
  bool watched;
  {
    std::lock_guard<std::mutex> lock(m_impl->phaseMutex);
    watched = m_impl->watcher.joinable() || m_impl->phase != Impl::Phase::Running;
  }
  if (!watched) {
    m_impl->runLoop(*this);
  }
  std::unique_lock<std::mutex> lock(m_impl->phaseMutex);
  m_impl->phaseChanged.wait(lock, [&] { return m_impl->phase == Impl::Phase::Done; });
}

void Manager::shutdown() {
  if (detail::onContextThread()) {
    terminate();
    return;
  }
  if (!m_impl->beginShutdown()) {
    return;
  }
  detail::signalsEndProcess();
  detail::log(detail::LogLevel::Info, "manager shutting down");
  m_impl->endRunLoop();
  if (std::shared_ptr<detail::Hooks> network = detail::liveNetwork()) {
    network->shutdownStarting();
  }
  m_impl->destroyAll();
  detail::stopNetwork();
  detail::stopRebinding();
  detail::stopOrb(m_impl->orb);
  detail::log(detail::LogLevel::Info, "manager shut down");
  detail::closeLog();
  detail::retireManager(*this);
  m_impl->finishShutdown();
}

void Manager::terminate() {
  runManager(true);
  m_impl->wakeLoop('s');
}

void Manager::join() {
  std::unique_lock<std::mutex> lock(m_impl->phaseMutex);
  if (m_impl->shutdownThread == std::this_thread::get_id()) {
    return;
  }
  m_impl->phaseChanged.wait(lock, [&] { return m_impl->phase == Impl::Phase::Done; });
}

}  // namespace RTC
