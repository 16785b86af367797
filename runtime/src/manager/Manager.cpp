#include <rtm/Manager.h>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "CommandLine.h"
#include "Log.h"
#include "ManagerImpl.h"
#include "Modules.h"
#include "Signals.h"
#include "SystemConfig.h"
#include "corba/Hooks.h"

namespace RTC {
namespace {

std::mutex g_instanceMutex;
Manager* g_manager = nullptr;
// Managers that have shut down; deleted by the next init, when their users
// have let go of them.
std::vector<Manager*> g_retired;

}  // namespace

namespace detail {

void retireManager(Manager& mgr) {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  restoreSignalHandlers();
  if (g_manager == &mgr) {
    g_manager = nullptr;
    g_retired.push_back(&mgr);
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

Manager::~Manager() {
  if (m_impl->watcher.joinable()) {
    if (m_impl->watcher.get_id() == std::this_thread::get_id()) {
      m_impl->watcher.detach();
    } else {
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
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_manager != nullptr) {
    return g_manager;
  }
  for (Manager* old : g_retired) {
    delete old;
  }
  g_retired.clear();

  std::unique_ptr<Manager> mgr(new Manager());
  Impl& impl = *mgr->m_impl;
  detail::readCommandLine(argc, argv, impl.config);
  detail::configureLog(impl.config);
  detail::log(detail::LogLevel::Info, "manager starting");
  detail::startOrb(impl.config, impl.orb);
  detail::installSignalHandlers(impl.wake[1]);
  detail::corba::start(*mgr);
  g_manager = mgr.release();
  return g_manager;
}

Manager& Manager::instance() {
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_manager != nullptr) {
      return *g_manager;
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
