/*
 * Keeps the table that ties core objects to the CORBA objects standing for them on the manager's
 * POA. activate opens a component's record, the reference getters add port and configuration
 * objects on demand, the local lookups lead from a reference back to the core object, and retire
 * takes the record out and deactivates what it held. link and unlink count the uses of a port
 * pair. One mutex guards records, pairs and queues; it is not recursive, so connecting,
 * disconnecting and queued work run with it released. A single thread runs posted jobs and
 * component deletions until stopExits.
 */
#include "corba/Adapter.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include <rtm/ExecutionContextBase.h>
#include <rtm/InPortBase.h>
#include <rtm/Manager.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include "Log.h"
#include "Ports.h"
#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {
namespace {

// The longest a component's retirement waits for calls still running in its
// objects.
constexpr std::chrono::seconds kCallWait(5);

// An object id is an octet sequence that may hold zero bytes, so the length is passed along; the
// string is a byte container, not printable text.
std::string toString(const PortableServer::ObjectId& oid) {
  return std::string(reinterpret_cast<const char*>(oid.get_buffer()), oid.length());
}

}  // namespace

Adapter::Adapter(Manager& manager, Hooks& network)
    : m_manager(manager),
      m_network(network),
      m_poa(PortableServer::POA::_duplicate(manager.getPOA())) {
  // Started in the body, when the mutex, the queues and the condition variable that runExits uses
  // have all been constructed.
  m_exitThread = std::thread([this] { runExits(); });
}

Adapter::~Adapter() { stopExits(); }

Adapter::Object Adapter::activateServant(PortableServer::ServantBase* servant) {
  Object object{servant, true, "", CORBA::Object::_nil()};
  PortableServer::ObjectId_var oid = m_poa->activate_object(servant);
  object.oid = toString(oid.in());
  object.ref = m_poa->id_to_reference(oid.in());
  return object;
}

Adapter::Object Adapter::activateComponent(RTObject_impl* comp) {
  Object object{comp, false, "", CORBA::Object::_nil()};
  PortableServer::ObjectId_var oid;
  // Asking the POA first and falling back on the exception covers both cases: a component
  // activated earlier keeps its id, so references already handed out stay valid.
  try {
    oid = m_poa->activate_object(comp);
  } catch (const PortableServer::POA::ServantAlreadyActive&) {
    oid = m_poa->servant_to_id(comp);
  }
  object.oid = toString(oid.in());
  object.ref = m_poa->id_to_reference(oid.in());
  return object;
}

void Adapter::activate(RTObject_impl* comp) {
  if (CORBA::is_nil(m_poa.in()) || comp == nullptr) {
    return;
  }
  Record record;
  try {
    record.component = activateComponent(comp);
    ExecutionContextBase* ec = comp->getExecutionContextBase(0);
    if (ec != nullptr) {
      record.context = activateServant(new ContextServant(*this, ec, comp));
      ExecutionContextService_var ref = ExecutionContextService::_narrow(record.context.ref.in());
      ec->setObjRef(ref.in());
    }
    RTObject_var ref = RTObject::_narrow(record.component.ref.in());
    comp->setObjRef(ref.in());
  } catch (const CORBA::Exception& e) {
    log(LogLevel::Error, std::string(comp->getInstanceName()) +
                             ": cannot be activated as a CORBA object: " + e._name());
  }
  // The record is stored even after a failure above. Objects that were not reached keep a null
  // servant, which deactivate skips.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records[comp] = std::move(record);
}

void Adapter::deactivate(const Object& object) {
  if (object.servant == nullptr) {
    return;
  }
  try {
    // The id is rebuilt octet by octet, because a C string would end at the first zero byte of a
    // system-assigned id.
    PortableServer::ObjectId_var oid = PortableServer::string_to_ObjectId("");
    oid->length(static_cast<CORBA::ULong>(object.oid.size()));
    for (std::size_t i = 0; i < object.oid.size(); ++i) {
      oid[static_cast<CORBA::ULong>(i)] = static_cast<CORBA::Octet>(object.oid[i]);
    }
    m_poa->deactivate_object(oid.in());
    // A deactivated object stays in the active object map until its last
    // call has returned.
    auto deadline = std::chrono::steady_clock::now() + kCallWait;
    for (;;) {
      try {
        // The call is only a probe: its exception is the sign that the object has left the map.
        // While it succeeds, the _var gives back the servant reference each probe obtains.
        PortableServer::ServantBase_var still = m_poa->id_to_servant(oid.in());
      } catch (const PortableServer::POA::ObjectNotActive&) {
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        log(LogLevel::Warn, "a call into a component's object still runs at its deletion");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } catch (const CORBA::Exception& e) {
    log(LogLevel::Warn, std::string("deactivating an object: ") + e._name());
  }
  // Drops the reference held since the servant was created with new. A component has owned false
  // and is left to its factory.
  if (object.owned) {
    object.servant->_remove_ref();
  }
}

// Runs in three stages: disconnect the ports, take the record and its pairs out of the tables,
// then deactivate the objects. A component without a record is ignored, so a second call does
// nothing.
void Adapter::retire(RTObject_impl* comp) {
  std::vector<PortServant*> ports;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_records.find(comp);
    if (it == m_records.end()) {
      return;
    }
    for (auto& p : it->second.ports) {
      ports.push_back(dynamic_cast<PortServant*>(p.second.servant));
    }
  }
  // Its connections end first, so that peers forget them too.
  for (PortServant* port : ports) {
    // Runs without m_mutex, which a call back into the adapter would need. A port that fails to
    // disconnect is logged and still drops its links, and the remaining ports get their turn.
    try {
      port->disconnect_all();
    } catch (const CORBA::Exception& e) {
      log(LogLevel::Warn, std::string(comp->getInstanceName()) + ": disconnect: " + e._name());
    }
    port->dropLinks();
  }
  Record record;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_records.find(comp);
    // Once the record is moved out, lookups and requestExit no longer find the component, while
    // the deactivations below, which can wait seconds for each object, work on the local copy
    // without the lock.
    record = std::move(it->second);
    m_records.erase(it);
    for (auto link = m_links.begin(); link != m_links.end();) {
      // A pair goes if either end belongs to this component, whatever its count. A later unlink of
      // it finds no entry and returns before it touches the port pointers.
      bool mine = record.ports.count(link->first.first) != 0 ||
                  record.ports.count(link->first.second) != 0;
      link = mine ? m_links.erase(link) : std::next(link);
    }
  }
  comp->setObjRef(RTObject::_nil());
  ExecutionContextBase* ec = comp->getExecutionContextBase(0);
  if (ec != nullptr) {
    ec->setObjRef(ExecutionContextService::_nil());
  }
  // The component's own object goes last, after the ports, configuration and context that lead to
  // it.
  for (auto& p : record.ports) {
    deactivate(p.second);
  }
  deactivate(record.configuration);
  deactivate(record.context);
  deactivate(record.component);
}

std::string Adapter::idOf(CORBA::Object_ptr ref) {
  if (CORBA::is_nil(ref) || CORBA::is_nil(m_poa.in())) {
    return "";
  }
  // The POA raises an exception for a reference it did not create; that is an ordinary answer
  // here, so it becomes an empty id and is not logged.
  try {
    PortableServer::ObjectId_var oid = m_poa->reference_to_id(ref);
    return toString(oid.in());
  } catch (const CORBA::Exception&) {
    return "";
  }
}

RTObject_impl* Adapter::localComponent(CORBA::Object_ptr ref) {
  std::string id = idOf(ref);
  // An empty id must stop here: an object not yet activated has an empty oid too, and would match
  // it.
  if (id.empty()) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& r : m_records) {
    if (r.second.component.designatedBy(id, ref)) {
      return r.first;
    }
  }
  return nullptr;
}

ExecutionContextBase* Adapter::localContext(CORBA::Object_ptr ref) {
  std::string id = idOf(ref);
  if (id.empty()) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& r : m_records) {
    if (r.second.context.designatedBy(id, ref)) {
      // A record holds only the context with handle 0, the component's owned one, so other
      // contexts it takes part in are found under their owners.
      return r.first->getExecutionContextBase(0);
    }
  }
  return nullptr;
}

// Finds only ports that portRef has activated. owner may be null, and is written only on a match.
PortBase* Adapter::localPort(CORBA::Object_ptr ref, RTObject_impl** owner) {
  std::string id = idOf(ref);
  if (id.empty()) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& r : m_records) {
    for (auto& p : r.second.ports) {
      if (p.second.designatedBy(id, ref)) {
        if (owner != nullptr) {
          *owner = r.first;
        }
        return p.first;
      }
    }
  }
  return nullptr;
}

PortService_ptr Adapter::portRef(RTObject_impl* comp, PortBase* port) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_records.find(comp);
  if (it == m_records.end() || port == nullptr) {
    return PortService::_nil();
  }
  auto p = it->second.ports.find(port);
  // Lookup and activation share one lock, so two callers cannot make two servants for one port. A
  // failed activation leaves no entry, and the next call tries again.
  if (p == it->second.ports.end()) {
    try {
      p = it->second.ports.emplace(port, activateServant(new PortServant(*this, comp, port))).first;
    } catch (const CORBA::Exception& e) {
      log(LogLevel::Error, std::string(comp->getInstanceName()) + "." + port->getName() +
                               ": cannot be activated as a CORBA object: " + e._name());
      return PortService::_nil();
    }
  }
  return PortService::_narrow(p->second.ref.in());
}

PortServiceList* Adapter::portRefs(RTObject_impl* comp) {
  PortServiceList_var list = new PortServiceList;
  for (PortBase* port : comp->getPorts()) {
    // portRef takes m_mutex itself, so it must not be held around this loop. Ports that yield nil
    // are left out, which can make the list shorter than getPorts.
    PortService_var ref = portRef(comp, port);
    if (!CORBA::is_nil(ref.in())) {
      CORBA::ULong n = list->length();
      list->length(n + 1);
      list[n] = ref._retn();
    }
  }
  return list._retn();
}

SDOPackage::Configuration_ptr Adapter::configurationRef(RTObject_impl* comp) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_records.find(comp);
  if (it == m_records.end()) {
    return SDOPackage::Configuration::_nil();
  }
  // Bound by reference, so that the new object lands in the record and later calls reuse it.
  Object& config = it->second.configuration;
  if (config.servant == nullptr) {
    config = activateServant(new ConfigurationServant(comp));
  }
  return SDOPackage::Configuration::_narrow(config.ref.in());
}

namespace {

// A data connection with each side's info of cp; service ports as they are.
bool join(Hooks& network, PortBase& a, PortBase& b, const ConnectorProfile& cp) {
  OutPortBase* out = dynamic_cast<OutPortBase*>(&a);
  InPortBase* in = dynamic_cast<InPortBase*>(&b);
  // The casts try a as the OutPort and b as the InPort, then the reverse. With an InPort a and an
  // OutPort b, the first pair fails and the second succeeds, so the caller's order does not
  // matter.
  if (out == nullptr || in == nullptr) {
    out = dynamic_cast<OutPortBase*>(&b);
    in = dynamic_cast<InPortBase*>(&a);
  }
  if (out == nullptr || in == nullptr) {
    return connectPorts(a, b);
  }
  return connectPorts(
      *out, *in, connectorInfo(network, cp, connectionProperties(cp.properties, PortKind::DataOut)),
      connectorInfo(network, cp, connectionProperties(cp.properties, PortKind::DataIn)));
}

}  // namespace

bool Adapter::link(PortBase* a, PortBase* b, const ConnectorProfile& cp) {
  // Ordering the two pointers makes (a, b) and (b, a) one key. After link(a, b) and link(b, a) the
  // count is 2; the first unlink lowers it to 1 and the second disconnects the ports.
  auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(key);
    if (it != m_links.end()) {
      ++it->second;
      return true;
    }
  }
  if (!join(m_network, *a, *b, cp)) {
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Counted only after the join succeeded, so a refused pair leaves no entry. A new entry starts
  // at 0 and becomes 1 here.
  ++m_links[key];
  return true;
}

void Adapter::unlink(PortBase* a, PortBase* b) {
  auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(key);
    if (it == m_links.end()) {
      return;
    }
    if (--it->second > 0) {
      return;
    }
    m_links.erase(it);
  }
  disconnectPorts(*a, *b);
}

bool Adapter::requestExit(RTObject_impl* comp) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_records.find(comp);
  if (m_stopping || it == m_records.end() || it->second.exiting) {
    return false;
  }
  // The flag makes a second request return false while the first is still queued. Deletion is left
  // to the other thread because the caller may be inside a call into this component, and
  // deactivate waits for such calls to end.
  it->second.exiting = true;
  m_exits.push_back(comp->getInstanceName());
  m_exitRequested.notify_all();
  return true;
}

// Jobs run one at a time in posting order, on the thread that also deletes components, so a long
// job delays both.
void Adapter::post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopping) {
    return;
  }
  m_jobs.push_back(std::move(job));
  m_exitRequested.notify_all();
}

void Adapter::stopExits() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_exitRequested.notify_all();
  // A thread cannot join itself, so a call made from a job or during a deletion only sets the
  // flag; the loop then ends after that piece of work.
  if (m_exitThread.joinable() && m_exitThread.get_id() != std::this_thread::get_id()) {
    m_exitThread.join();
  }
}

void Adapter::runExits() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_exitRequested.wait(lock,
                         [&] { return m_stopping || !m_exits.empty() || !m_jobs.empty(); });
    // Checked before the queues: whatever is still waiting when stopping begins is discarded.
    if (m_stopping) {
      return;
    }
    if (!m_jobs.empty()) {
      std::function<void()> job = std::move(m_jobs.front());
      m_jobs.erase(m_jobs.begin());
      // Unlocked while the job runs, so that it can call post, requestExit or the lookups itself.
      // Jobs are taken before exits, and the queues are examined afresh after each one.
      lock.unlock();
      job();
      lock.lock();
      continue;
    }
    std::string name = m_exits.front();
    m_exits.erase(m_exits.begin());
    lock.unlock();
    m_manager.deleteComponent(name.c_str());
    log(LogLevel::Info, name + " exited");
    bool none_left = m_manager.getComponents().empty();
    // An unset property counts as YES. Only the spellings YES and yes match; any other value keeps
    // the manager running without components.
    std::string when = m_manager.getConfig().getProperty("manager.shutdown_on_nortcs", "YES");
    if (none_left && (when == "YES" || when == "yes")) {
      m_manager.terminate();
    }
    lock.lock();
  }
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
