#include "Middleware.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef QUORVEX_BUNDLED_RUNTIME
#include <rtm/ExecutionContextBase.h>
#endif

namespace rig {
namespace {

// How long a request may take to reach the context.
constexpr std::chrono::seconds kRequestWait{5};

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

// How long a call on the helper thread may take to return once its request
// has been carried out (or has not reached the context at all).
constexpr std::chrono::seconds kCallWait{30};

}  // namespace

void giveUp(const std::string& what) {
  const std::string text = "rig: " + what + "; ending the process\n";
  ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
  static_cast<void>(n);
  std::_Exit(EXIT_FAILURE);
}

// The request on the helper thread: the thread's id, its end and result,
// and whether the context has taken the request.
struct Middleware::Call {
  std::mutex mutex;
  std::condition_variable changed;
  long tid = 0;
  bool done = false;
  bool taken = false;
  RTC::ReturnCode_t rc = RTC::RTC_ERROR;
  std::exception_ptr error;

  bool finished() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
};

namespace {

// What awaitRequest learnt: whether the request reached the context in time
// (or the call returned), and whether it is pending there now, for one tick
// to carry out.
struct Arrival {
  bool inTime;
  bool pending;
};

#ifdef QUORVEX_BUNDLED_RUNTIME

// The context's request hook marks the call taken.
Arrival awaitRequest(Middleware::Call& call) {
  std::unique_lock<std::mutex> lock(call.mutex);
  const bool inTime =
      call.changed.wait_for(lock, kRequestWait, [&call] { return call.taken || call.done; });
  return {inTime, call.taken};
}

#else

// Between two looks at the helper thread's state.
constexpr std::chrono::microseconds kLookInterval{50};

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

// The 1.1 interfaces say nothing of a request's arrival: the helper thread
// asleep inside the call is taken for it, at most kRequestWait after the
// call began. Asleep means asleep at two looks in a row without waking in
// between, so that a moment's wait for a lock on the way into the call is
// not taken for the wait inside it.
Arrival awaitRequest(Middleware::Call& call) {
  long tid = 0;
  {
    std::unique_lock<std::mutex> lock(call.mutex);
    call.changed.wait(lock, [&call] { return call.tid != 0; });
    tid = call.tid;
  }
  const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
  ThreadLook last;
  bool asleep = false;
  while (!call.finished()) {
    ThreadLook now;
    if (lookAt(tid, now) && (now.state == 'S' || now.state == 'D')) {
      if (asleep && now.sleeps == last.sleeps) {
        return {true, !call.finished()};
      }
      asleep = true;
      last = now;
    } else {
      asleep = false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return {false, !call.finished()};
    }
    std::this_thread::sleep_for(kLookInterval);
  }
  return {true, false};
}

#endif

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
  m_call = std::make_shared<Call>();
#ifdef QUORVEX_BUNDLED_RUNTIME
  std::weak_ptr<Call> call = m_call;
  RTC::RTObject_impl* self = &component;
  component.getExecutionContextBase(0)->setRequestHook([call, self](RTC::RTObject_impl* comp) {
    std::shared_ptr<Call> current = call.lock();
    if (comp != self || !current) {
      return;
    }
    {
      std::lock_guard<std::mutex> lock(current->mutex);
      current->taken = true;
    }
    current->changed.notify_all();
  });
#endif
}

Middleware::~Middleware() {
#ifdef QUORVEX_BUNDLED_RUNTIME
  m_component.getExecutionContextBase(0)->setRequestHook(nullptr);
#endif
}

// A synchronous activation waits for the tick; an asynchronous one may have
// been ticked before its request arrived (the helper asleep on the way in):
// still INACTIVE after RTC_OK, the request waits for one more tick.
RTC::ReturnCode_t Middleware::activate() {
  const RTC::ReturnCode_t rc =
      callWaitingForTick([this] { return m_context->activate_component(m_self.in()); });
  if (rc == RTC::RTC_OK && state() == RTC::INACTIVE_STATE) {
    tick();
  }
  return rc;
}

RTC::ReturnCode_t Middleware::deactivate() {
  return callWaitingForTick([this] { return m_context->deactivate_component(m_self.in()); });
}

RTC::ReturnCode_t Middleware::reset() {
  return callWaitingForTick([this] { return m_context->reset_component(m_self.in()); });
}

RTC::ReturnCode_t Middleware::callWaitingForTick(
    const std::function<RTC::ReturnCode_t()>& request) {
  Call& call = *m_call;
  {
    std::lock_guard<std::mutex> lock(call.mutex);
    call.tid = 0;
    call.done = false;
    call.taken = false;
    call.rc = RTC::RTC_ERROR;
    call.error = nullptr;
  }
  std::thread thread([&call, &request] {
    {
      std::lock_guard<std::mutex> lock(call.mutex);
      call.tid = static_cast<long>(::syscall(SYS_gettid));
    }
    call.changed.notify_all();
    RTC::ReturnCode_t rc = RTC::RTC_ERROR;
    std::exception_ptr error;
    try {
      rc = request();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(call.mutex);
      call.rc = rc;
      call.error = error;
      call.done = true;
    }
    call.changed.notify_all();
  });
  const Arrival arrival = awaitRequest(call);
  std::exception_ptr tickError;
  if (arrival.pending || !arrival.inTime) {
    try {
      tick();
    } catch (...) {
      tickError = std::current_exception();
    }
  }
  {
    std::unique_lock<std::mutex> lock(call.mutex);
    if (!call.changed.wait_for(lock, kCallWait, [&call] { return call.done; })) {
      giveUp("a lifecycle call into the execution context did not return within 30 s");
    }
  }
  thread.join();
  for (const std::exception_ptr& e : {tickError, call.error}) {
    if (e) {
      std::rethrow_exception(e);
    }
  }
  if (!arrival.inTime) {
    throw std::runtime_error("the execution context did not take the request within 5 s");
  }
  // A call that returned before the request was seen pending was refused,
  // or made on a context that carries transitions out at its next tick
  // without waiting.
  if (!arrival.pending && call.rc == RTC::RTC_OK) {
    tick();
  }
  return call.rc;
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
