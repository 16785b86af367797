#include "Middleware.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace rig {
namespace {

// How long a deactivation or reset may take to reach the context.
constexpr std::chrono::seconds kRequestWait{5};
// Between two looks at the helper thread's state.
constexpr std::chrono::microseconds kLookInterval{50};

void appendString(SDOPackage::NVList& list, const std::string& name, const std::string& value) {
  const CORBA::ULong n = list.length();
  list.length(n + 1);
  list[n].name = name.c_str();
  list[n].value <<= value.c_str();
}

// Returns the port service of owner's port called name (its profile name is
// "<instance>.<name>"). Throws std::runtime_error when there is none.
RTC::PortService_ptr portService(RTC::RTObject_impl& owner, const char* name) {
  const std::string wanted = std::string(owner.getInstanceName()) + "." + name;
  RTC::RTObject_var self = owner.getObjRef();
  RTC::PortServiceList_var ports = self->get_ports();
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var profile = ports[i]->get_port_profile();
    if (wanted == static_cast<const char*>(profile->name)) {
      return RTC::PortService::_duplicate(ports[i]);
    }
  }
  throw std::runtime_error(std::string(owner.getInstanceName()) + " has no port " + name);
}

// What the kernel tells of one thread of this process: its state letter
// ('R' running, 'S' or 'D' asleep) and how often it has gone to sleep.
struct ThreadLook {
  char state = '?';
  unsigned long sleeps = 0;
};

// Reads /proc/self/task/<tid>/status; false when the thread has ended.
bool lookAt(long tid, ThreadLook& look) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  bool haveState = false;
  bool haveSleeps = false;
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "State:") {
      haveState = static_cast<bool>(fields >> look.state);
    } else if (key == "voluntary_ctxt_switches:") {
      haveSleeps = static_cast<bool>(fields >> look.sleeps);
    }
  }
  return haveState && haveSleeps;
}

// Waits, at most kRequestWait, until the thread tid sleeps or finished()
// holds. Asleep means asleep at two looks in a row without waking in
// between, so that a moment's wait for a lock on the way into the call is
// not taken for the wait inside it. Returns false when the time passed.
bool waitUntilAsleep(long tid, const std::function<bool()>& finished) {
  const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
  ThreadLook last;
  bool asleep = false;
  while (!finished()) {
    ThreadLook now;
    if (lookAt(tid, now) && (now.state == 'S' || now.state == 'D')) {
      if (asleep && now.sleeps == last.sleeps) {
        return true;
      }
      asleep = true;
      last = now;
    } else {
      asleep = false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(kLookInterval);
  }
  return true;
}

}  // namespace

Middleware::Middleware(RTC::RTObject_impl& component, RTC::RTObject_impl& peer,
                       const std::string& contextType)
    : m_component(component), m_peer(peer), m_self(component.getObjRef()) {
  RTC::ExecutionContextList_var owned = component.get_owned_contexts();
  if (CORBA::is_nil(m_self.in()) || owned->length() != 1) {
    throw std::runtime_error("the component has no execution context of its own");
  }
  m_context = OpenRTM::ExtTrigExecutionContextService::_narrow(owned[0]);
  if (CORBA::is_nil(m_context.in())) {
    throw std::runtime_error("the component's execution context cannot be triggered");
  }
  // The context reports every kind as PERIODIC; the kind it was made as is
  // the component's property.
  const std::string kind = component.getProperties().getProperty("exec_cxt.periodic.type");
  if (kind != contextType) {
    throw std::runtime_error("the component's execution context is " + kind + ", not " +
                             contextType);
  }
}

RTC::ReturnCode_t Middleware::activate() {
  return carryOut(m_context->activate_component(m_self.in()));
}

RTC::ReturnCode_t Middleware::deactivate() {
  return callWaitingForTick([this] { return m_context->deactivate_component(m_self.in()); });
}

RTC::ReturnCode_t Middleware::reset() {
  return callWaitingForTick([this] { return m_context->reset_component(m_self.in()); });
}

RTC::ReturnCode_t Middleware::carryOut(RTC::ReturnCode_t rc) {
  if (rc == RTC::RTC_OK) {
    tick();
  }
  return rc;
}

RTC::ReturnCode_t Middleware::callWaitingForTick(
    const std::function<RTC::ReturnCode_t()>& call) {
  struct {
    std::mutex mutex;
    std::condition_variable changed;
    long tid = 0;
    bool done = false;
    RTC::ReturnCode_t rc = RTC::RTC_ERROR;
    std::exception_ptr error;
  } helper;
  std::thread thread([&helper, &call] {
    {
      std::lock_guard<std::mutex> lock(helper.mutex);
      helper.tid = static_cast<long>(::syscall(SYS_gettid));
    }
    helper.changed.notify_all();
    RTC::ReturnCode_t rc = RTC::RTC_ERROR;
    std::exception_ptr error;
    try {
      rc = call();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(helper.mutex);
    helper.rc = rc;
    helper.error = error;
    helper.done = true;
  });
  long tid = 0;
  {
    std::unique_lock<std::mutex> lock(helper.mutex);
    helper.changed.wait(lock, [&helper] { return helper.tid != 0; });
    tid = helper.tid;
  }
  const auto finished = [&helper] {
    std::lock_guard<std::mutex> lock(helper.mutex);
    return helper.done;
  };
  const bool reached = waitUntilAsleep(tid, finished);
  // A call that returned without waiting was refused, or made on a context
  // that carries transitions out at its next tick without waiting.
  const bool waited = !finished();
  std::exception_ptr tickError;
  if (waited) {
    try {
      tick();
    } catch (...) {
      tickError = std::current_exception();
    }
  }
  // Bounded by the middleware: the call waits for the transition only so
  // long.
  thread.join();
  for (const std::exception_ptr& e : {tickError, helper.error}) {
    if (e) {
      std::rethrow_exception(e);
    }
  }
  if (!reached) {
    throw std::runtime_error("the execution context did not take the request within 5 s");
  }
  return waited ? helper.rc : carryOut(helper.rc);
}

void Middleware::tick() { m_context->tick(); }

RTC::LifeCycleState Middleware::state() {
  return m_context->get_component_state(m_self.in());
}

void Middleware::connect(const char* ours, const char* theirs, std::size_t bufferLength) {
  RTC::ConnectorProfile profile;
  profile.name = (std::string(ours) + "_" + theirs).c_str();
  profile.connector_id = "";
  profile.ports.length(2);
  profile.ports[0] = portService(m_peer, ours);
  profile.ports[1] = portService(m_component, theirs);
  appendString(profile.properties, "dataport.interface_type", "corba_cdr");
  appendString(profile.properties, "dataport.dataflow_type", "push");
  appendString(profile.properties, "dataport.subscription_type", "flush");
  if (bufferLength != 0) {
    appendString(profile.properties, "dataport.buffer.length", std::to_string(bufferLength));
  }
  if (connectProfile(profile, ours, theirs) != RTC::RTC_OK) {
    throw std::runtime_error(std::string("cannot connect ") + ours + " and " + theirs);
  }
}

RTC::ReturnCode_t Middleware::connectProfile(RTC::ConnectorProfile& profile,
                                             const std::string& ours,
                                             const std::string& theirs) {
  RTC::PortService_var port = RTC::PortService::_duplicate(profile.ports[0]);
  const RTC::ReturnCode_t rc = port->connect(profile);
  if (rc == RTC::RTC_OK) {
    m_connections.push_back(
        {ours, theirs, port, static_cast<const char*>(profile.connector_id)});
  }
  return rc;
}

void Middleware::disconnect(const char* ours, const char* theirs) {
  const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                  [&](const Connection& c) {
                                    return c.ours == ours && c.theirs == theirs;
                                  });
  if (found == m_connections.end()) {
    return;
  }
  found->port->disconnect(found->id.c_str());
  m_connections.erase(found);
}

void Middleware::disconnectAll() {
  for (const Connection& c : m_connections) {
    c.port->disconnect(c.id.c_str());
  }
  m_connections.clear();
}

// The consumer's connection lists the component's port alone; in the list
// of connections it is the one with no port of the peer ("").
bool Middleware::bindConsumer(const char* port, const char* type, const char* instance,
                              const std::string& ior) {
  RTC::ConnectorProfile profile;
  profile.ports.length(1);
  try {
    profile.ports[0] = portService(m_component, port);
  } catch (const std::runtime_error&) {
    return false;
  }
  disconnect("", port);
  if (ior.empty()) {
    return true;
  }
  profile.name = (std::string(port) + "_" + instance).c_str();
  profile.connector_id = "";
  appendString(profile.properties, std::string("port.") + type + "." + instance, ior);
  return connectProfile(profile, "", port) == RTC::RTC_OK;
}

}  // namespace rig
