#include <rtm/Manager.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Contexts.h"
#include "Hooks.h"
#include "Log.h"
#include "ManagerImpl.h"
#include "Modules.h"
#include "Signals.h"
#include "SystemConfig.h"

namespace RTC {
namespace {

// The process's managers. The live one is what init and instance return;
// shutdown retires it. A retired manager is deleted by the next init (its
// users have let go of it by then) or when the process exits; a manager
// still live at exit is shut down first.
struct Managers {
  std::mutex mutex;
  std::unique_ptr<Manager> live;
  std::vector<std::unique_ptr<Manager> > retired;
};

Managers& managers() {
  static Managers* m = new Managers();  // outlives every static destructor
  return *m;
}

// Runs at exit, before the destructors of the statics that existed at the
// first init. A process that ends inside init (-h) or inside a component's
// callback leaves its managers as they are: they cannot be taken down in
// order from there.
void retireAtExit() {
  Managers& m = managers();
  std::unique_lock<std::mutex> lock(m.mutex, std::try_to_lock);
  if (!lock.owns_lock() || detail::onContextThread()) {
    return;
  }
  if (m.live) {
    Manager* live = m.live.get();
    lock.unlock();
    live->shutdown();
    lock.lock();
  }
  m.retired.clear();
}

// Allocations made by many threads (omniORB gives each connection one) are
// spread by glibc over up to eight arenas per core, and each arena keeps
// what image-sized buffers left behind in it: a process that serves bursts
// of clients grows with every burst. Two arenas keep it flat.
// manager.malloc.arena_max: the number, 0 for glibc's own
// choice; MALLOC_ARENA_MAX in the environment wins over both.
void boundMallocArenas(const coil::Properties& config) {
  constexpr int kDefaultArenas = 2;
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr) {
    return;
  }
  const std::string text = config.getProperty("manager.malloc.arena_max");
  int arenas = kDefaultArenas;
  if (!text.empty()) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 1024) {
      std::cerr << "manager.malloc.arena_max: '" << text << "' is no number from 0 to 1024; "
                << kDefaultArenas << " is used" << std::endl;
    } else {
      arenas = static_cast<int>(value);
    }
  }
  if (arenas > 0) {
    ::mallopt(M_ARENA_MAX, arenas);
  }
}

}  // namespace

namespace detail {

void retireManager(Manager& mgr) {
  Managers& m = managers();
  std::lock_guard<std::mutex> lock(m.mutex);
  restoreSignalHandlers();
  if (m.live.get() == &mgr) {
    m.retired.push_back(std::move(m.live));
  }
}

}  // namespace detail

Manager::Manager() : m_impl(new Impl) {
  if (::pipe2(m_impl->wake, O_CLOEXEC) != 0) {
    m_impl->wake[0] = m_impl->wake[1] = -1;
    return;
  }
  // The signal handler writes here: it must never block.
  ::fcntl(m_impl->wake[1], F_SETFL, O_NONBLOCK);
}

// A shutdown still running on another thread ends first; so does the run
// loop's thread.
Manager::~Manager() {
  m_impl->awaitShutdownEnd();
  if (m_impl->watcher.joinable()) {
    if (m_impl->watcher.get_id() == std::this_thread::get_id()) {
      m_impl->watcher.detach();
    } else {
      m_impl->wakeLoop('q');
      m_impl->watcher.join();
    }
  }
  for (int fd : m_impl->wake) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

Manager* Manager::init(int argc, char** argv) {
  Managers& m = managers();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.live) {
    return m.live.get();
  }
  static const int kAtExit = std::atexit(retireAtExit);
  static_cast<void>(kAtExit);
  m.retired.clear();

  detail::joinLayers();
  std::unique_ptr<Manager> mgr(new Manager());
  Impl& impl = *mgr->m_impl;
  detail::readCommandLine(argc, argv, impl.config);
  boundMallocArenas(impl.config);
  detail::configureLog(impl.config);
  detail::log(detail::LogLevel::Info, "manager starting");
  detail::startOrb(impl.config, impl.orb);
  detail::installSignalHandlers(impl.wake[1]);
  detail::startNetwork(*mgr);
  m.live = std::move(mgr);
  return m.live.get();
}

Manager& Manager::instance() {
  {
    Managers& m = managers();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.live) {
      return *m.live;
    }
  }
  return *init(0, nullptr);
}

void Manager::setModuleInitProc(ModuleInitProc proc) { m_impl->initProc = proc; }

bool Manager::activateManager() {
  if (m_impl->activated) {
    return true;
  }
  // Manager::init has said why.
  if (CORBA::is_nil(m_impl->orb.poaManager.in())) {
    return false;
  }
  try {
    m_impl->orb.poaManager->activate();
  } catch (const CORBA::Exception& e) {
    std::cerr << "activateManager: cannot activate the POA manager: " << e._name() << std::endl;
    return false;
  }
  m_impl->activated = true;
  detail::loadPreloadModules(*this);
  if (m_impl->initProc != nullptr) {
    m_impl->initProc(this);
  }
  detail::precreateComponents(*this);
  detail::preconnectPorts(*this);
  detail::preactivateComponents(*this);
  return true;
}

bool Manager::load(const char* path, const char* initfunc) {
  if (path == nullptr || initfunc == nullptr) {
    return false;
  }
  return detail::loadModule(*this, path, initfunc, "load");
}

CORBA::ORB_ptr Manager::getORB() { return m_impl->orb.orb.in(); }

PortableServer::POA_ptr Manager::getPOA() { return m_impl->orb.poa.in(); }

PortableServer::POAManager_ptr Manager::getPOAManager() { return m_impl->orb.poaManager.in(); }

coil::Properties& Manager::getConfig() { return m_impl->config; }

}  // namespace RTC
