#include <cstddef>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <coil/Properties.h>
#include <rtm/InPortBase.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/detail/Connector.h>

#include "Log.h"
#include "Ports.h"

namespace RTC {
namespace {

// Held while any connection is made or ended, so that both ports of a
// connection change together.
std::mutex& connectionMutex() {
  static std::mutex m;
  return m;
}

std::string describe(const PortBase& port) {
  RTObject_impl* owner = port.getOwner();
  std::string name = owner == nullptr ? std::string() : std::string(owner->getInstanceName()) + ".";
  name += port.getName();
  return name;
}

// The largest buffer.length taken: every slot is made when connecting, so a
// mistyped huge value must not exhaust memory at start-up.
constexpr long kMaxBufferLength = 65536;

// buffer.length, else dataport.buffer.length; the default for a value that is
// missing, no positive number or above kMaxBufferLength.
std::size_t bufferLength(const coil::Properties& props) {
  std::string text = props.getProperty("buffer.length", props.getProperty("dataport.buffer.length"));
  if (text.empty()) {
    return detail::kDefaultBufferLength;
  }
  try {
    std::size_t used = 0;
    long n = std::stol(text, &used);
    if (used == text.size() && n > 0 && n <= kMaxBufferLength) {
      return static_cast<std::size_t>(n);
    }
  } catch (const std::exception&) {
  }
  std::cerr << "buffer.length: '" << text << "' is no number from 1 to " << kMaxBufferLength
            << "; using " << detail::kDefaultBufferLength << std::endl;
  return detail::kDefaultBufferLength;
}

// True for the first of two policy names, false for the second; the
// default (first) for a missing value, and with a line for another one.
bool policyChoice(const coil::Properties& props, const std::string& key, const char* first,
                  const char* second) {
  std::string text = props.getProperty(key, props.getProperty("dataport." + key));
  if (text.empty() || text == first) {
    return true;
  }
  if (text == second) {
    return false;
  }
  std::cerr << key << ": '" << text << "' is not served (" << first << " or " << second
            << "); using " << first << std::endl;
  return true;
}

}  // namespace

PortBase::PortBase(const char* name) : m_name(name == nullptr ? "" : name), m_owner(nullptr) {}

PortBase::~PortBase() {}

const char* PortBase::getName() const { return m_name.c_str(); }

RTObject_impl* PortBase::getOwner() const { return m_owner; }

void PortBase::setOwner(RTObject_impl* owner) { m_owner = owner; }

namespace detail {

BufferPolicy bufferPolicy(const coil::Properties& props) {
  BufferPolicy policy;
  policy.length = bufferLength(props);
  policy.overwrite = policyChoice(props, "buffer.write.full_policy", "overwrite", "do_nothing");
  policy.readback = policyChoice(props, "buffer.read.empty_policy", "readback", "do_nothing");
  return policy;
}

}  // namespace detail

bool connectPorts(PortBase& a, PortBase& b, const coil::Properties& props) {
  if (a.connectTo(b, props)) {
    detail::log(detail::LogLevel::Info, "connected " + describe(a) + " with " + describe(b));
    return true;
  }
  std::string ta = a.dataType().empty() ? "" : " (" + a.dataType() + ")";
  std::string tb = b.dataType().empty() ? "" : " (" + b.dataType() + ")";
  std::cerr << "cannot connect port '" << describe(a) << "'" << ta << " with port '"
            << describe(b) << "'" << tb << std::endl;
  return false;
}

bool disconnectPorts(PortBase& a, PortBase& b) { return a.disconnectFrom(b); }

InPortBase::InPortBase(const char* name, const std::string& data_type)
    : PortBase(name), m_dataType(data_type) {}

InPortBase::~InPortBase() { disconnectAll(); }

PortKind InPortBase::kind() const { return PortKind::DataIn; }

std::string InPortBase::dataType() const { return m_dataType; }

bool InPortBase::connectTo(PortBase& peer, const coil::Properties& props) {
  OutPortBase* out = dynamic_cast<OutPortBase*>(&peer);
  return out != nullptr && out->connectTo(*this, props);
}

bool InPortBase::disconnectFrom(PortBase& peer) {
  OutPortBase* out = dynamic_cast<OutPortBase*>(&peer);
  return out != nullptr && out->disconnectFrom(*this);
}

void InPortBase::disconnectAll() {
  std::lock_guard<std::mutex> global(connectionMutex());
  std::vector<std::shared_ptr<detail::ConnectorBase> > gone;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    gone.swap(m_connectors);
  }
  for (const auto& c : gone) {
    OutPortBase* out = c->outPort();
    if (out == nullptr) {
      continue;  // fed from another process
    }
    std::lock_guard<std::mutex> lock(out->m_mutex);
    for (auto it = out->m_connectors.begin(); it != out->m_connectors.end(); ++it) {
      if (it->get() == c.get()) {
        out->m_connectors.erase(it);
        break;
      }
    }
  }
}

std::size_t InPortBase::connectionCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connectors.size();
}

bool InPortBase::isNew() {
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
  return m_connectors.empty() ? nullptr : m_connectors.front();
}

void InPortBase::attach(const std::shared_ptr<detail::ConnectorBase>& connector) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_connectors.push_back(connector);
}

void InPortBase::attachInbound(const std::shared_ptr<detail::ConnectorBase>& connector) {
  attach(connector);
}

void InPortBase::detachInbound(const detail::ConnectorBase* connector) { detach(connector); }

void InPortBase::detach(const detail::ConnectorBase* connector) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_connectors.begin(); it != m_connectors.end(); ++it) {
    if (it->get() == connector) {
      m_connectors.erase(it);
      return;
    }
  }
}

OutPortBase::OutPortBase(const char* name, const std::string& data_type)
    : PortBase(name), m_dataType(data_type) {}

OutPortBase::~OutPortBase() { disconnectAll(); }

PortKind OutPortBase::kind() const { return PortKind::DataOut; }

std::string OutPortBase::dataType() const { return m_dataType; }

bool OutPortBase::connectTo(PortBase& peer, const coil::Properties& props) {
  InPortBase* in = dynamic_cast<InPortBase*>(&peer);
  if (in == nullptr || in->dataType() != m_dataType) {
    return false;
  }
  detail::BufferPolicy policy = detail::bufferPolicy(props);
  std::lock_guard<std::mutex> global(connectionMutex());
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& c : m_connectors) {
      if (c->inPort() == in) {
        return false;
      }
    }
  }
  std::shared_ptr<detail::ConnectorBase> connector = makeConnector(*in, policy);
  if (!connector) {
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectors.push_back(connector);
  }
  in->attach(connector);
  return true;
}

bool OutPortBase::disconnectFrom(PortBase& peer) {
  InPortBase* in = dynamic_cast<InPortBase*>(&peer);
  if (in == nullptr) {
    return false;
  }
  std::lock_guard<std::mutex> global(connectionMutex());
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
  in->detach(gone.get());
  return true;
}

void OutPortBase::disconnectAll() {
  std::lock_guard<std::mutex> global(connectionMutex());
  std::vector<std::shared_ptr<detail::ConnectorBase> > gone;
  std::vector<std::shared_ptr<detail::CdrSender> > senders;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    gone.swap(m_connectors);
    senders.swap(m_senders);
  }
  for (const auto& c : gone) {
    c->inPort()->detach(c.get());
  }
}

std::size_t OutPortBase::connectionCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connectors.size() + m_senders.size();
}

void OutPortBase::attachSender(const std::shared_ptr<detail::CdrSender>& sender) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_senders.push_back(sender);
}

void OutPortBase::detachSender(const detail::CdrSender* sender) {
  std::shared_ptr<detail::CdrSender> gone;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_senders.begin(); it != m_senders.end(); ++it) {
    if (it->get() == sender) {
      gone = *it;
      m_senders.erase(it);
      return;
    }
  }
}

}  // namespace RTC
