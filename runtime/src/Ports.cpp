/*
 * Makes and ends connections between data ports and tells the listeners at both ends. However a
 * connection is asked for, OutPortBase::connectWith checks the pair, builds one shared connector,
 * puts it in both ports' lists and then notifies. Ends that lead to other processes come in
 * through attachInbound, into an in port's same list, or through attachSender, into a separate
 * list of the out port. The recursive connection mutex is taken before a port's m_mutex; two
 * ports' m_mutex are not held together here, and none is held while listeners run.
 */
#include <cstddef>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <coil/Properties.h>
#include <rtm/InPortBase.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/detail/Connector.h>
#include <rtm/detail/Listeners.h>

#include "Log.h"
#include "Ports.h"
#include "Text.h"

namespace RTC {
namespace {

// Held while any connection is made or ended, so that both ports of a
// connection change together, and while their ON_CONNECT and ON_DISCONNECT
// listeners run, so that neither port goes meanwhile. Recursive: such a
// listener may connect or disconnect other ports.
std::recursive_mutex& connectionMutex() {
  // A function-local static is built on first use, so ports created during static initialization
  // can already lock it.
  static std::recursive_mutex m;
  return m;
}

using ConnectionLock = std::lock_guard<std::recursive_mutex>;

// The info of a connection made with connectPorts: named after its ports,
// a new id, no port references, and props with the keys under "dataport."
// read as keys of their own (a key given both ways keeps the plain one).
ConnectorInfo directInfo(const OutPortBase& out, const InPortBase& in,
                         const coil::Properties& props) {
  // Works on a copy because removeNode changes the tree it is called on. The removed node belongs
  // to the caller afterwards, hence the unique_ptr, which stays null when there is no "dataport"
  // node.
  coil::Properties plain(props);
  std::unique_ptr<coil::Properties> prefixed(plain.removeNode("dataport"));
  coil::Properties merged;
  if (prefixed) {
    merged << *prefixed;
  }
  // Merged last so that plain keys win: "dataport.buffer.length: 4" together with "buffer.length:
  // 8" gives 8. An empty plain value does not overwrite a prefixed one.
  merged << plain;
  return ConnectorInfo((std::string(out.getName()) + "_" + in.getName()).c_str(),
                       detail::newUuid().c_str(), coil::vstring(), merged);
}

// Call with the connection mutex held and no port's m_mutex, since a listener may call back into
// either port and m_mutex is not recursive.
void connected(detail::ConnectorBase& c) {
  c.outPort()->listeners().notify(ON_CONNECT, c.outInfo());
  c.inPort()->listeners().notify(ON_CONNECT, c.inInfo());
}

void disconnected(detail::ConnectorBase& c) {
  c.outPort()->listeners().notify(ON_DISCONNECT, c.outInfo());
  c.inPort()->listeners().notify(ON_DISCONNECT, c.inInfo());
}

std::string describe(const PortBase& port) {
  RTObject_impl* owner = port.getOwner();
  // A port without an owner is described by its name alone; otherwise the result has the form
  // "instance.port".
  std::string name = owner == nullptr ? std::string() : std::string(owner->getInstanceName()) + ".";
  name += port.getName();
  return name;
}

}  // namespace

// A null name becomes empty, as building a std::string from null is undefined.
PortBase::PortBase(const char* name) : m_name(name == nullptr ? "" : name), m_owner(nullptr) {}

PortBase::~PortBase() {}

const char* PortBase::getName() const { return m_name.c_str(); }

RTObject_impl* PortBase::getOwner() const { return m_owner; }

void PortBase::setOwner(RTObject_impl* owner) { m_owner = owner; }

namespace {

// One log line for a connection made, one line on standard error for one
// refused.
bool reported(PortBase& a, PortBase& b, bool connected) {
  if (connected) {
    detail::log(detail::LogLevel::Info, "connected " + describe(a) + " with " + describe(b));
    return true;
  }
  // Added only for ports that have a data type, so a refusal over unlike types shows both of them.
  std::string ta = a.dataType().empty() ? "" : " (" + a.dataType() + ")";
  std::string tb = b.dataType().empty() ? "" : " (" + b.dataType() + ")";
  std::cerr << "cannot connect port '" << describe(a) << "'" << ta << " with port '"
            << describe(b) << "'" << tb << std::endl;
  return false;
}

}  // namespace

bool connectPorts(PortBase& a, PortBase& b, const coil::Properties& props) {
  return reported(a, b, a.connectTo(b, props));
}

bool connectPorts(OutPortBase& out, InPortBase& in, const ConnectorInfo& out_info,
                  const ConnectorInfo& in_info) {
  // Each side keeps its own info here, whereas the overload above leads to one info, derived from
  // props, for both sides.
  return reported(out, in, out.connectWith(in, out_info, in_info));
}

bool disconnectPorts(PortBase& a, PortBase& b) { return a.disconnectFrom(b); }

InPortBase::InPortBase(const char* name, const std::string& data_type)
    : PortBase(name), m_dataType(data_type) {}

// Takes this port's connectors out of the out ports' lists while the members still exist, so that
// no later put goes to a port that is gone.
InPortBase::~InPortBase() { disconnectAll(); }

PortKind InPortBase::kind() const { return PortKind::DataIn; }

std::string InPortBase::dataType() const { return m_dataType; }

bool InPortBase::connectTo(PortBase& peer, const coil::Properties& props) {
  // The out port does the work whichever port is named first, so connectPorts(in, out) and
  // connectPorts(out, in) come to the same. Two in ports fail the cast and give false.
  OutPortBase* out = dynamic_cast<OutPortBase*>(&peer);
  return out != nullptr && out->connectTo(*this, props);
}

bool InPortBase::disconnectFrom(PortBase& peer) {
  OutPortBase* out = dynamic_cast<OutPortBase*>(&peer);
  return out != nullptr && out->disconnectFrom(*this);
}

void InPortBase::disconnectAll() {
  ConnectionLock global(connectionMutex());
  std::vector<std::shared_ptr<detail::ConnectorBase> > gone;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Emptying the list in one step lets the connectors be ended with m_mutex free, and makes a
    // second call find nothing to do.
    gone.swap(m_connectors);
  }
  for (const auto& c : gone) {
    c->detached();
    OutPortBase* out = c->outPort();
    if (out == nullptr) {
      m_listeners.notify(ON_DISCONNECT, c->inInfo());  // fed from another process
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(out->m_mutex);
      for (auto it = out->m_connectors.begin(); it != out->m_connectors.end(); ++it) {
        if (it->get() == c.get()) {
          // Erasing invalidates the iterator, so the loop must stop here. The reference in gone
          // keeps the connector alive for the notification below.
          out->m_connectors.erase(it);
          break;
        }
      }
    }
    disconnected(*c);
  }
}

std::size_t InPortBase::connectionCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connectors.size();
}

// As in OpenRTM-aist 1.1, only the first connection is looked at: values
// arriving on any other are kept in its buffer and never read.
bool InPortBase::isNew() {
  // The shared_ptr keeps the connector alive should another thread disconnect it between the two
  // uses. Without a connection the answer is false.
  std::shared_ptr<detail::ConnectorBase> first = firstConnector();
  return first && first->hasData();
}

bool InPortBase::isEmpty() { return !isNew(); }

std::size_t InPortBase::bufferedCount() const {
  std::shared_ptr<detail::ConnectorBase> first = firstConnector();
  return first ? first->size() : 0;
}

std::shared_ptr<detail::ConnectorBase> InPortBase::firstConnector() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // attach appends, so the front is the oldest connection left. When it goes, the next one moves
  // up and its buffer becomes the one that is read.
  return m_connectors.empty() ? nullptr : m_connectors.front();
}

void InPortBase::addConnectorDataListener(ConnectorDataListenerType type,
                                          ConnectorDataListener* listener, bool autoclean) {
  m_listeners.add(type, listener, autoclean);
}

void InPortBase::removeConnectorDataListener(ConnectorDataListenerType type,
                                             ConnectorDataListener* listener) {
  m_listeners.remove(type, listener);
}

void InPortBase::addConnectorListener(ConnectorListenerType type, ConnectorListener* listener,
                                      bool autoclean) {
  m_listeners.add(type, listener, autoclean);
}

void InPortBase::removeConnectorListener(ConnectorListenerType type, ConnectorListener* listener) {
  m_listeners.remove(type, listener);
}

void InPortBase::attach(const std::shared_ptr<detail::ConnectorBase>& connector) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_connectors.push_back(connector);
}

void InPortBase::attachInbound(const std::shared_ptr<detail::ConnectorBase>& connector) {
  // Attached before the notification, so a listener that asks for connectionCount finds this
  // connection included.
  attach(connector);
  m_listeners.notify(ON_CONNECT, connector->inInfo());
}

void InPortBase::detachInbound(const detail::ConnectorBase* connector) {
  // Notifies only if the connector was still listed, so one already ended by disconnectAll is not
  // announced again. The caller must keep connector alive through this call: detach drops the
  // port's reference, and inInfo is read after that.
  if (detach(connector)) {
    m_listeners.notify(ON_DISCONNECT, connector->inInfo());
  }
}

bool InPortBase::detach(const detail::ConnectorBase* connector) {
  std::shared_ptr<detail::ConnectorBase> gone;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_connectors.begin(); it != m_connectors.end(); ++it) {
      if (it->get() == connector) {
        // Holds a reference past the erase, so that detached can run on a live connector once
        // m_mutex is released.
        gone = *it;
        m_connectors.erase(it);
        break;
      }
    }
  }
  if (!gone) {
    return false;
  }
  gone->detached();
  return true;
}

OutPortBase::OutPortBase(const char* name, const std::string& data_type)
    : PortBase(name), m_dataType(data_type) {}

OutPortBase::~OutPortBase() { disconnectAll(); }

PortKind OutPortBase::kind() const { return PortKind::DataOut; }

std::string OutPortBase::dataType() const { return m_dataType; }

bool OutPortBase::connectTo(PortBase& peer, const coil::Properties& props) {
  InPortBase* in = dynamic_cast<InPortBase*>(&peer);
  if (in == nullptr) {
    return false;
  }
  // Both sides get the same info, and so the same connection id and properties.
  ConnectorInfo info = directInfo(*this, *in, props);
  return connectWith(*in, info, info);
}

bool OutPortBase::connectWith(InPortBase& in, const ConnectorInfo& out_info,
                              const ConnectorInfo& in_info) {
  // The type names must be equal as strings; this is tested before any lock is taken or connector
  // built.
  if (in.dataType() != m_dataType) {
    return false;
  }
  // The buffer settings come from the receiving side's properties; out_info's are not consulted
  // for them.
  detail::BufferPolicy policy = detail::bufferPolicy(in_info.properties);
  // Held from the duplicate check to the notification. m_mutex is released between the check and
  // the push_back, so without this lock two threads could both find the pair unconnected and
  // connect it twice.
  ConnectionLock global(connectionMutex());
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& c : m_connectors) {
      if (c->inPort() == &in) {
        return false;
      }
    }
  }
  // A null result refuses the connection; nothing has been listed yet, so there is nothing to
  // undo.
  std::shared_ptr<detail::ConnectorBase> connector = makeConnector(in, policy);
  if (!connector) {
    return false;
  }
  // Must come before the connector enters a list, because from then on other threads can reach it
  // and its info.
  connector->setInfo(out_info, in_info);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectors.push_back(connector);
  }
  in.attach(connector);
  // Both lists hold the connector by now, so a listener at either end sees the connection
  // complete.
  connected(*connector);
  return true;
}

bool OutPortBase::disconnectFrom(PortBase& peer) {
  InPortBase* in = dynamic_cast<InPortBase*>(&peer);
  if (in == nullptr) {
    return false;
  }
  ConnectionLock global(connectionMutex());
  std::shared_ptr<detail::ConnectorBase> gone;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_connectors.begin(); it != m_connectors.end(); ++it) {
      if ((*it)->inPort() == in) {
        gone = *it;
        m_connectors.erase(it);
        break;
      }
    }
  }
  if (!gone) {
    return false;
  }
  // Removes the in port's entry and calls the connector's detached. The reference in gone keeps
  // the connector valid for the notification that follows.
  in->detach(gone.get());
  disconnected(*gone);
  return true;
}

void OutPortBase::disconnectAll() {
  ConnectionLock global(connectionMutex());
  std::vector<std::shared_ptr<detail::ConnectorBase> > gone;
  std::vector<std::shared_ptr<detail::CdrSender> > senders;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    gone.swap(m_connectors);
    senders.swap(m_senders);
  }
  for (const auto& c : gone) {
    // The in port's detach also calls the connector's detached, so it is not called here as well.
    c->inPort()->detach(c.get());
    disconnected(*c);
  }
  for (const auto& s : senders) {
    // A sender has no in port object to tell, so only this port's listeners hear of its end.
    m_listeners.notify(ON_DISCONNECT, s->info());
  }
}

std::size_t OutPortBase::connectionCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Counts connections inside the process and senders to other processes alike.
  return m_connectors.size() + m_senders.size();
}

void OutPortBase::addConnectorDataListener(ConnectorDataListenerType type,
                                           ConnectorDataListener* listener, bool autoclean) {
  m_listeners.add(type, listener, autoclean);
}

void OutPortBase::removeConnectorDataListener(ConnectorDataListenerType type,
                                              ConnectorDataListener* listener) {
  m_listeners.remove(type, listener);
}

void OutPortBase::addConnectorListener(ConnectorListenerType type, ConnectorListener* listener,
                                       bool autoclean) {
  m_listeners.add(type, listener, autoclean);
}

void OutPortBase::removeConnectorListener(ConnectorListenerType type,
                                          ConnectorListener* listener) {
  m_listeners.remove(type, listener);
}

bool OutPortBase::listened(detail::ConnectorBase& c) {
  // Both ends are asked because putListened notifies the listeners of both.
  return m_listeners.anyData() || c.inPort()->listeners().anyData();
}

// In the order of a put into another process: the sender's ON_SEND, the
// receiver's ON_RECEIVED and buffer event, the sender's answer event.
bool OutPortBase::putListened(detail::ConnectorBase& c, const void* value,
                              detail::CdrMarshal marshal,
                              bool (*put)(detail::ConnectorBase& c, const void* value)) {
  detail::PortListeners& in = c.inPort()->listeners();
  detail::ListenedValue listened(value, marshal);
  m_listeners.notify(ON_SEND, c.outInfo(), listened);
  in.notify(ON_RECEIVED, c.inInfo(), listened);
  // The value goes in between ON_RECEIVED and the buffer events because the result chooses them:
  // true gives ON_BUFFER_WRITE and then PORT_OK, false gives ON_BUFFER_FULL, ON_RECEIVER_FULL and
  // then BUFFER_FULL.
  const bool stored = put(c, value);
  if (stored) {
    in.notify(ON_BUFFER_WRITE, c.inInfo(), listened);
  } else {
    in.notify(ON_BUFFER_FULL, c.inInfo(), listened);
    in.notify(ON_RECEIVER_FULL, c.inInfo(), listened);
  }
  detail::notifyAnswer(m_listeners, c.outInfo(), listened,
                       stored ? OpenRTM::PORT_OK : OpenRTM::BUFFER_FULL);
  return stored;
}

void OutPortBase::attachSender(const std::shared_ptr<detail::CdrSender>& sender) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_senders.push_back(sender);
  }
  // Outside the lock, since a listener that calls connectionCount would otherwise deadlock on
  // m_mutex.
  m_listeners.notify(ON_CONNECT, sender->info());
}

void OutPortBase::detachSender(const detail::CdrSender* sender) {
  std::shared_ptr<detail::CdrSender> gone;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_senders.begin(); it != m_senders.end(); ++it) {
      // The argument is only compared by address and not dereferenced, so a sender that is no
      // longer listed is simply ignored, without a notification.
      if (it->get() == sender) {
        gone = *it;
        m_senders.erase(it);
        break;
      }
    }
  }
  if (gone) {
    m_listeners.notify(ON_DISCONNECT, gone->info());
  }
}

}  // namespace RTC
