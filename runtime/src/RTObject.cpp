/*
 * Implements the common base of a component: its port list, its properties and the execution
 * contexts it takes part in. Requests such as activate or setExecutionRate turn a numeric id into
 * a context through getExecutionContextBase and forward the call to it. Id 0 is the owned context,
 * installed by setOwnedExecutionContext; ids from 1000 up are slots filled by attachedTo and
 * emptied by detachedFrom. One mutex guards this context state and the object reference, and it is
 * released before a context is called, so that the context can call back in.
 */
#include <rtm/RTObject.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/InPortBase.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortBase.h>

#include "Log.h"

namespace RTC {
namespace {

// Ids of the contexts a component was added to start here; 0 is the owned
// context.
constexpr UniqueId kOtherContextOffset = 1000;

}  // namespace

struct RTObject_impl::Impl {
  // Raw pointers, not owned: a port has to stay alive for as long as it is listed.
  std::vector<PortBase*> ports;
  std::string instanceName;
  // Backs the pointer getTypeName returns, which would otherwise point into a temporary.
  std::string typeName;
  // The texts getDescription and the others return, by property key.
  std::map<std::string, std::string> profileTexts;
  // Not recursive: a method that holds it must not call another one that locks it.
  mutable std::mutex contextMutex;  // guards the two below
  std::unique_ptr<ExecutionContextBase> owned;
  // Index n holds the context with id 1000 + n; null once detached, so that
  // ids stay stable.
  std::vector<ExecutionContextBase*> others;
  RTObject_var objref;  // guarded by contextMutex too
  // Held around each callback a context makes and around every change of
  // the consumers of this component's service ports.
  std::recursive_mutex callbackMutex;
};

// There is no owned context yet, so id 0 resolves to null until setOwnedExecutionContext is
// called.
RTObject_impl::RTObject_impl(Manager* manager)
    : m_pManager(manager), m_configsets(m_properties), m_impl(new Impl) {}

RTObject_impl::~RTObject_impl() {
  // The contexts are taken out under the lock but dealt with after it is released, because a
  // context that calls detachedFrom while being destroyed or while removing this component would
  // otherwise deadlock.
  std::unique_ptr<ExecutionContextBase> owned;
  std::vector<ExecutionContextBase*> others;
  {
    std::lock_guard<std::mutex> lock(m_impl->contextMutex);
    owned = std::move(m_impl->owned);
    others = m_impl->others;
  }
  // Destroyed here rather than along with Impl, so that calls the context makes back into this
  // object still find its members.
  owned.reset();
  for (ExecutionContextBase* ec : others) {
    if (ec != nullptr) {
      ec->remove_component(this);
    }
  }
}

// The default callbacks ignore the context id and report success, so a component needs to supply
// only those it cares about.
ReturnCode_t RTObject_impl::onInitialize() { return RTC_OK; }
ReturnCode_t RTObject_impl::onFinalize() { return RTC_OK; }
ReturnCode_t RTObject_impl::onStartup(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onShutdown(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onActivated(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onDeactivated(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onExecute(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onAborting(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onError(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onReset(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onStateUpdate(UniqueId) { return RTC_OK; }
ReturnCode_t RTObject_impl::onRateChanged(UniqueId) { return RTC_OK; }

// Refuses a port owned by another component and a port whose name is already listed, so findPort
// has at most one match at the time of adding. Adding the same port twice fails on the name check.
// The owner is set only once both checks have passed, so a refused port is left unchanged.
bool RTObject_impl::addPort(PortBase& port) {
  if (port.getOwner() != nullptr && port.getOwner() != this) {
    detail::log(detail::LogLevel::Error, std::string(getInstanceName()) + ": port " +
                                             port.getName() + " belongs to another component");
    return false;
  }
  if (findPort(port.getName()) != nullptr) {
    detail::log(detail::LogLevel::Error,
                std::string(getInstanceName()) + ": duplicate port name " + port.getName());
    return false;
  }
  port.setOwner(this);
  m_impl->ports.push_back(&port);
  return true;
}

// A differing name only causes a warning; the port is still listed and looked up under its own
// name. A null name skips the comparison.
bool RTObject_impl::addInPort(const char* name, InPortBase& inport) {
  if (name != nullptr && std::string(name) != inport.getName()) {
    detail::log(detail::LogLevel::Warn, std::string(getInstanceName()) + ": InPort " +
                                            inport.getName() + " added as " + name);
  }
  return addPort(inport);
}

bool RTObject_impl::addOutPort(const char* name, OutPortBase& outport) {
  if (name != nullptr && std::string(name) != outport.getName()) {
    detail::log(detail::LogLevel::Warn, std::string(getInstanceName()) + ": OutPort " +
                                            outport.getName() + " added as " + name);
  }
  return addPort(outport);
}

// Matches by address, not by name, so a different port with the same name is left alone. The owner
// is cleared only if the port was listed here.
bool RTObject_impl::removePort(PortBase& port) {
  auto& ports = m_impl->ports;
  auto it = std::find(ports.begin(), ports.end(), &port);
  if (it == ports.end()) {
    return false;
  }
  ports.erase(it);
  port.setOwner(nullptr);
  return true;
}

// Returns a copy, so a caller can add or remove ports while going through it.
std::vector<PortBase*> RTObject_impl::getPorts() const { return m_impl->ports; }

PortBase* RTObject_impl::findPort(const char* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  for (PortBase* port : m_impl->ports) {
    if (std::string(port->getName()) == name) {
      return port;
    }
  }
  return nullptr;
}

const char* RTObject_impl::getInstanceName() { return m_impl->instanceName.c_str(); }

// Null is stored as an empty name. The name is also written to the instance_name property to keep
// the two in step. Pointers got earlier from getInstanceName may no longer be valid afterwards.
void RTObject_impl::setInstanceName(const char* instance_name) {
  m_impl->instanceName = instance_name == nullptr ? "" : instance_name;
  m_properties.setProperty("instance_name", m_impl->instanceName);
}

const char* RTObject_impl::getTypeName() {
  m_impl->typeName = m_properties.getProperty("type_name");
  return m_impl->typeName.c_str();
}

coil::Properties& RTObject_impl::getProperties() { return m_properties; }

// Merges prop into the present properties instead of assigning over them.
void RTObject_impl::setProperties(const coil::Properties& prop) { m_properties << prop; }

// Refreshes the stored text for key from the properties and returns a pointer into it. Map entries
// do not move, so a later getVendor leaves the pointer from getVersion valid; another call with
// the same key may not.
const char* RTObject_impl::profileText(const char* key) {
  std::string& text = m_impl->profileTexts[key];
  text = m_properties.getProperty(key);
  return text.c_str();
}

const char* RTObject_impl::getDescription() { return profileText("description"); }
const char* RTObject_impl::getVersion() { return profileText("version"); }
const char* RTObject_impl::getVendor() { return profileText("vendor"); }
const char* RTObject_impl::getCategory() { return profileText("category"); }

bool RTObject_impl::removeInPort(InPortBase& port) { return removePort(port); }
bool RTObject_impl::removeOutPort(OutPortBase& port) { return removePort(port); }
// The register variants drop the result, so a refused port shows only in the log.
void RTObject_impl::registerPort(PortBase& port) { addPort(port); }
void RTObject_impl::registerInPort(const char* name, InPortBase& inport) { addInPort(name, inport); }
void RTObject_impl::registerOutPort(const char* name, OutPortBase& outport) {
  addOutPort(name, outport);
}

// An id without a context gives a rate of 0.0 here, while the calls below that change something
// give RTC_ERROR.
double RTObject_impl::getExecutionRate(UniqueId ec_id) {
  ExecutionContextBase* ec = getExecutionContextBase(ec_id);
  return ec == nullptr ? 0.0 : ec->get_rate();
}

ReturnCode_t RTObject_impl::setExecutionRate(UniqueId ec_id, double rate) {
  ExecutionContextBase* ec = getExecutionContextBase(ec_id);
  return ec == nullptr ? RTC_ERROR : ec->set_rate(rate);
}

ReturnCode_t RTObject_impl::activate(UniqueId ec_id) {
  ExecutionContextBase* ec = getExecutionContextBase(ec_id);
  return ec == nullptr ? RTC_ERROR : ec->activate_component(this);
}

ReturnCode_t RTObject_impl::deactivate(UniqueId ec_id) {
  ExecutionContextBase* ec = getExecutionContextBase(ec_id);
  return ec == nullptr ? RTC_ERROR : ec->deactivate_component(this);
}

ReturnCode_t RTObject_impl::reset(UniqueId ec_id) {
  ExecutionContextBase* ec = getExecutionContextBase(ec_id);
  return ec == nullptr ? RTC_ERROR : ec->reset_component(this);
}

// The duplicate is made under the lock, so setObjRef on another thread cannot release the
// reference halfway. The caller owns the result.
RTObject_ptr RTObject_impl::getObjRef() const {
  std::lock_guard<std::mutex> lock(m_impl->contextMutex);
  return ::RTC::RTObject::_duplicate(m_impl->objref.in());
}

// Stores its own duplicate, so the caller keeps and still has to release the reference it passed;
// the one held before is released by the assignment.
void RTObject_impl::setObjRef(RTObject_ptr rtobj) {
  std::lock_guard<std::mutex> lock(m_impl->contextMutex);
  m_impl->objref = ::RTC::RTObject::_duplicate(rtobj);
}

ExecutionContext_ptr RTObject_impl::getExecutionContext(UniqueId ec_id) {
  return get_context(ec_id);
}

ExecutionContext_ptr RTObject_impl::get_context(UniqueId exec_handle) {
  ExecutionContextBase* ec = getExecutionContextBase(exec_handle);
  if (ec == nullptr) {
    return ExecutionContext::_nil();
  }
  return ec->getObjRef();
}

// The list has one entry, or none when there is no owned context. The caller takes ownership of it
// through _retn.
ExecutionContextList* RTObject_impl::get_owned_contexts() {
  ExecutionContextList_var list = new ExecutionContextList;
  ExecutionContextBase* owned = getExecutionContextBase(0);
  if (owned != nullptr) {
    list->length(1);
    list[0] = owned->getObjRef();
  }
  return list._retn();
}

// Detached slots are left out, so a position in the list is not an id: with slots A, null, C the
// list is A, C, yet C has id 1002.
ExecutionContextList* RTObject_impl::get_participating_contexts() {
  ExecutionContextList_var list = new ExecutionContextList;
  for (ExecutionContextBase* ec : getParticipatingContexts()) {
    CORBA::ULong n = list->length();
    list->length(n + 1);
    list[n] = ec->getObjRef();
  }
  return list._retn();
}

UniqueId RTObject_impl::get_context_handle(ExecutionContext_ptr cxt) {
  if (CORBA::is_nil(cxt)) {
    return -1;
  }
  // The ids are paired with their contexts under the lock, and the comparison, which may be a
  // remote call, is made without it. Null slots are copied too, so that i still matches the id.
  std::vector<std::pair<UniqueId, ExecutionContextBase*> > contexts;
  {
    std::lock_guard<std::mutex> lock(m_impl->contextMutex);
    contexts.emplace_back(0, m_impl->owned.get());
    for (std::size_t i = 0; i < m_impl->others.size(); ++i) {
      contexts.emplace_back(kOtherContextOffset + static_cast<UniqueId>(i), m_impl->others[i]);
    }
  }
  for (const auto& c : contexts) {
    if (c.second == nullptr) {
      continue;
    }
    ExecutionContextService_var ref = c.second->getObjRef();
    try {
      if (!CORBA::is_nil(ref.in()) && ref->_is_equivalent(cxt)) {
        return c.first;
      }
    } catch (const CORBA::SystemException&) {
    }
  }
  return -1;
}

ExecutionContextBase* RTObject_impl::getExecutionContextBase(UniqueId ec_id) {
  std::lock_guard<std::mutex> lock(m_impl->contextMutex);
  if (ec_id == 0) {
    return m_impl->owned.get();
  }
  // The lower bound is tested first so that the subtraction cannot go below zero. With two slots,
  // 1000 and 1001 are in range, 1002 gives index 2 and so null, and 1 to 999 are never in use.
  if (ec_id < kOtherContextOffset ||
      static_cast<std::size_t>(ec_id - kOtherContextOffset) >= m_impl->others.size()) {
    return nullptr;
  }
  return m_impl->others[ec_id - kOtherContextOffset];
}

std::vector<ExecutionContextBase*> RTObject_impl::getParticipatingContexts() const {
  std::lock_guard<std::mutex> lock(m_impl->contextMutex);
  std::vector<ExecutionContextBase*> contexts;
  for (ExecutionContextBase* ec : m_impl->others) {
    if (ec != nullptr) {
      contexts.push_back(ec);
    }
  }
  return contexts;
}

void RTObject_impl::setOwnedExecutionContext(std::unique_ptr<ExecutionContextBase> ec) {
  // Kept because ec is empty once it has been moved into owned.
  ExecutionContextBase* raw = ec.get();
  std::unique_ptr<ExecutionContextBase> previous;
  {
    std::lock_guard<std::mutex> lock(m_impl->contextMutex);
    previous = std::move(m_impl->owned);
    m_impl->owned = std::move(ec);
  }
  // The old context is destroyed and the new one called without the lock, as both may call back
  // in. The new one is already installed by then, so attachedTo recognises it as owned and answers
  // 0 instead of giving it a slot. A null ec just removes the old context.
  previous.reset();
  if (raw != nullptr) {
    raw->add_component(this);
  }
}

bool RTObject_impl::getExecutionContextId(const ExecutionContextBase* ec, UniqueId& ec_id) const {
  std::lock_guard<std::mutex> lock(m_impl->contextMutex);
  // The null test matters: an absent owned context and detached slots are null too and would
  // match. On false, ec_id is left as it was.
  if (ec != nullptr && ec == m_impl->owned.get()) {
    ec_id = 0;
    return true;
  }
  for (std::size_t i = 0; i < m_impl->others.size(); ++i) {
    if (ec != nullptr && m_impl->others[i] == ec) {
      ec_id = kOtherContextOffset + static_cast<UniqueId>(i);
      return true;
    }
  }
  return false;
}

UniqueId RTObject_impl::attachedTo(ExecutionContextBase* ec) {
  std::lock_guard<std::mutex> lock(m_impl->contextMutex);
  if (ec == m_impl->owned.get()) {
    return 0;
  }
  // Always a new slot, even if earlier ones are null, so an old id never comes to mean another
  // context. With two slots in use so far, the next id is 1002.
  m_impl->others.push_back(ec);
  return kOtherContextOffset + static_cast<UniqueId>(m_impl->others.size() - 1);
}

// Empties the slot instead of erasing it: if 1000 is detached, 1001 still names the same context.
// The owned context is not touched.
void RTObject_impl::detachedFrom(ExecutionContextBase* ec) {
  std::lock_guard<std::mutex> lock(m_impl->contextMutex);
  for (ExecutionContextBase*& other : m_impl->others) {
    if (other == ec) {
      other = nullptr;
    }
  }
}

DataFlowComponentBase::DataFlowComponentBase(Manager* manager) : RTObject_impl(manager) {}

DataFlowComponentBase::~DataFlowComponentBase() {}

namespace detail {

// The mutex is recursive, so code run from a callback can take it again on the same thread.
std::recursive_mutex& callbackMutex(RTObject_impl& comp) { return comp.m_impl->callbackMutex; }

ConfigAdmin& configuration(RTObject_impl& comp) { return comp.m_configsets; }

}  // namespace detail
}  // namespace RTC
