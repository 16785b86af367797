// The subscribing side of a port's connections: the checks of a data
// connection, the links with ports of this process, consumers bound from
// the providers' entries, data links with ports of another process, and
// their undoing.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rtm/CorbaPort.h>
#include <rtm/InPortBase.h>
#include <rtm/Manager.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include "Log.h"
#include "corba/Adapter.h"
#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {
namespace {

// True when the byte order list names little among its tokens (blanks
// ignored, any case).
bool holdsLittle(const std::string& list) {
  for (std::size_t from = 0; from <= list.size();) {
    std::size_t comma = list.find(',', from);
    if (comma == std::string::npos) {
      comma = list.size();
    }
    if (firstToken(list.substr(from, comma - from)) == "little") {
      return true;
    }
    from = comma + 1;
  }
  return false;
}

}  // namespace

DataTransport* PortServant::transportOf(const coil::Properties& props) {
  return m_adapter.network().transport(props.getProperty("interface_type"));
}

// Checks a data connection's properties, then joins this port with every
// port of this process listed before it. A data port whose peer is in
// another process is refused: data travels only within one process yet.
ReturnCode_t PortServant::subscribe(const ConnectorProfile& cp, CORBA::ULong self) {
  PortBase* p = port();
  coil::Properties props;
  if (isDataPort(p->kind())) {
    props = connectionProperties(cp.properties, p->kind());
    std::string flow = props.getProperty("dataflow_type");
    const std::string endian = props.getProperty("serializer.cdr.endian", "little");
    std::string subscription = props.getProperty("subscription_type", "flush");
    // clang-format off
    const struct { bool refused; const char* why; ReturnCode_t rc; } checks[] = {
        {flow != "push" && flow != "pull",                   "dataflow_type",      BAD_PARAMETER},
        {transportOf(props) == nullptr,                      "interface_type",     BAD_PARAMETER},
        {!holdsLittle(endian),                               "serializer.cdr.endian", UNSUPPORTED},
        {subscription != "flush" && subscription != "new" &&
         subscription != "periodic",                         "subscription_type",  RTC_ERROR},
    };
    // clang-format on
    if (!holdsLittle(endian)) {
      peerLine(std::string(m_owner->getInstanceName()) + "." + m_name +
               ": connection refused: dataport.serializer.cdr.endian '" + endian +
               "' does not list little; values travel little-endian only, as OpenRTM-aist "
               "1.1 writers send them");
    }
    for (const auto& check : checks) {
      if (check.refused) {
        log(LogLevel::Warn, std::string(m_owner->getInstanceName()) + "." + m_name +
                                ": connection refused: dataport." + check.why);
        return check.rc;
      }
    }
  }
  ReturnCode_t result = RTC_OK;
  std::vector<PortBase*> linked;
  for (CORBA::ULong i = 0; i < cp.ports.length(); ++i) {
    if (i == self) {
      continue;
    }
    PortBase* peer = m_adapter.localPort(cp.ports[i], nullptr);
    if (peer == nullptr) {
      continue;
    }
    if (i < self) {
      if (m_adapter.link(peer, p, cp)) {
        linked.push_back(peer);
      } else {
        result = RTC_ERROR;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<PortBase*>& links = m_links[static_cast<const char*>(cp.connector_id)];
    links.insert(links.end(), linked.begin(), linked.end());
  }
  // A service port listed alone takes its consumers from the profile too: a
  // tool binds a consumer so to a reference it names.
  const bool alone = p->kind() == PortKind::Service && cp.ports.length() == 1;
  if (alone || hasForeignPeer(cp)) {
    ReturnCode_t rc = isDataPort(p->kind()) ? subscribeData(cp, props) : subscribeConsumers(cp);
    result = result == RTC_OK ? rc : result;
  }
  return result;
}

namespace {

// The values of every entry of list called name, in order.
std::vector<std::string> findStrings(const SDOPackage::NVList& list, const std::string& name) {
  std::vector<std::string> found;
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    const char* value = nullptr;
    if (name == static_cast<const char*>(list[i].name) && (list[i].value >>= value)) {
      found.push_back(value);
    }
  }
  return found;
}

// The provider entries of cp for the consumer info of service (qualified is
// "<owner>.port.<port>"), in order, without the one service published for a
// provider of its own.
std::vector<std::string> providerEntries(const ConnectorProfile& cp, const std::string& qualified,
                                         CorbaPort& service, const CorbaPort::InterfaceInfo& info,
                                         CORBA::ORB_ptr orb) {
  const std::string key = info.type_name + "." + info.instance_name;
  std::string own;
  CORBA::Object_var mine = service.providerReference(info.instance_name.c_str());
  if (!CORBA::is_nil(mine.in()) && !CORBA::is_nil(orb)) {
    CORBA::String_var text = orb->object_to_string(mine.in());
    own = text.in();
  }
  std::vector<std::string> values;
  for (const std::string& entry : findStrings(cp.properties, qualified + ".required." + key)) {
    for (const std::string& v : findStrings(cp.properties, entry)) {
      values.push_back(v);
    }
  }
  if (values.empty()) {
    values = findStrings(cp.properties, "port." + key);
  }
  values.erase(std::remove(values.begin(), values.end(), own), values.end());
  return values;
}

// Binds the consumer instance of service to the IOR value; "" when bound,
// else why not.
std::string bindConsumer(CorbaPort& service, const std::string& instance,
                         const std::string& value, CORBA::ORB_ptr orb) {
  try {
    CORBA::Object_var obj = value.compare(0, 4, "IOR:") == 0 && !CORBA::is_nil(orb)
                                ? orb->string_to_object(value.c_str())
                                : CORBA::Object::_nil();
    if (CORBA::is_nil(obj.in())) {
      return "no IOR";
    }
    if (!service.bindConsumer(instance.c_str(), obj.in())) {
      return "the object has another interface";
    }
    return "";
  } catch (const CORBA::Exception& e) {
    return std::string("narrowing raised ") + e._name();
  }
}

}  // namespace

// Each consumer takes the object named by "<owner>.port.<port>.required.
// <type>.<instance>" (the name of the entry holding the IOR), else by
// "port.<type>.<instance>"; an entry this port published for a provider of
// its own is passed over. "nil" and "null" leave the consumer unbound, as
// does a reference that does not narrow; neither fails the connection. A
// consumer without any entry is skipped, unless port.connection.strictness
// is strict (RTC_ERROR).
ReturnCode_t PortServant::subscribeConsumers(const ConnectorProfile& cp) {
  CorbaPort* service = static_cast<CorbaPort*>(port());
  CORBA::ORB_ptr orb = m_adapter.manager().getORB();
  const std::string label = std::string(m_owner->getInstanceName()) + "." + m_name;
  const std::string qualified = std::string(m_owner->getInstanceName()) + ".port." + m_name;
  const bool strict = findString(cp.properties, "port.connection.strictness") == "strict";
  ReturnCode_t result = RTC_OK;
  std::vector<std::string> bound;
  for (const CorbaPort::InterfaceInfo& info : service->interfaces()) {
    if (info.provided) {
      continue;
    }
    std::vector<std::string> values = providerEntries(cp, qualified, *service, info, orb);
    if (values.empty()) {
      if (strict) {
        log(LogLevel::Warn, label + ": connection refused: no provider for consumer " +
                                info.instance_name);
        result = RTC_ERROR;
      }
      continue;
    }
    const std::string& value = values.front();
    if (value == "nil" || value == "null") {
      continue;
    }
    std::string refusal = bindConsumer(*service, info.instance_name, value, orb);
    if (refusal.empty()) {
      bound.push_back(info.instance_name);
    } else {
      log(LogLevel::Warn, label + ": consumer " + info.instance_name + " left unbound: " + refusal);
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string>& mine = m_boundConsumers[static_cast<const char*>(cp.connector_id)];
  mine.insert(mine.end(), bound.begin(), bound.end());
  return result;
}

bool PortServant::hasForeignPeer(const ConnectorProfile& cp) {
  ::RTC::PortService_var self = _this();
  for (CORBA::ULong i = 0; i < cp.ports.length(); ++i) {
    if (CORBA::is_nil(cp.ports[i]) || self->_is_equivalent(cp.ports[i]) ||
        m_adapter.localPort(cp.ports[i], nullptr) != nullptr) {
      continue;
    }
    return true;
  }
  return false;
}

void PortServant::setDataLink(const std::string& id, std::unique_ptr<DataLink> link) {
  std::unique_ptr<DataLink> old;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_dataLinks.find(id);
  if (it != m_dataLinks.end()) {
    old = std::move(it->second);
    m_dataLinks.erase(it);
  }
  if (link) {
    m_dataLinks.emplace(id, std::move(link));
  }
}

// A data port connected with a port of another process publishes its end
// of the connection through the transport of its interface_type: the
// InPort its receiving end (push), the OutPort its source (pull); for
// anything else subscribe decides.
ReturnCode_t PortServant::publishData(ConnectorProfile& cp) {
  const PortKind kind = port()->kind();
  coil::Properties props = connectionProperties(cp.properties, kind);
  DataTransport* transport = transportOf(props);
  const std::string flow = props.getProperty("dataflow_type");
  const bool publishes = kind == PortKind::DataIn ? flow == "push" : flow == "pull";
  if (!publishes || transport == nullptr || !hasForeignPeer(cp)) {
    return RTC_OK;
  }
  ReturnCode_t rc = RTC_OK;
  std::unique_ptr<DataLink> link =
      kind == PortKind::DataIn
          ? transport->publishInbound(*static_cast<InPortBase*>(port()), props, cp, rc)
          : transport->publishSource(*static_cast<OutPortBase*>(port()), props, cp, rc);
  if (!link && rc == BAD_PARAMETER && flow == "pull") {
    log(LogLevel::Warn, std::string(m_owner->getInstanceName()) + "." + m_name +
                            ": connection refused: pull from another process is not served over " +
                            props.getProperty("interface_type"));
  }
  setDataLink(static_cast<const char*>(cp.connector_id), std::move(link));
  return rc;
}

// Push: the InPort starts reading from the buffer it published, the
// OutPort starts putting to the peer's InPortCdr object. Pull: the OutPort
// keeps the source it published, the InPort starts fetching from the
// peer's. A call that raises disconnects the connector through this port's
// own object, on the adapter's thread.
ReturnCode_t PortServant::subscribeData(const ConnectorProfile& cp, const coil::Properties& props) {
  PortBase* p = port();
  std::string id = static_cast<const char*>(cp.connector_id);
  std::string label = std::string(m_owner->getInstanceName()) + "." + m_name;
  const bool pull = props.getProperty("dataflow_type") == "pull";
  if ((p->kind() == PortKind::DataIn) != pull) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_dataLinks.find(id);
    if (it == m_dataLinks.end()) {
      return BAD_PARAMETER;
    }
    it->second->attach();
    return RTC_OK;
  }
  if (!pull && props.getProperty("subscription_type", "flush") != "flush") {
    log(LogLevel::Warn, label + ": connection refused: only subscription_type flush is served " +
                            "with another process");
    return RTC_ERROR;
  }
  ::RTC::PortService_var self = _this();
  auto lost = [self, id] {
    try {
      self->disconnect(id.c_str());
    } catch (const CORBA::Exception&) {
      // The port is gone, and its connections with it.
    }
  };
  Adapter* adapter = &m_adapter;
  ReturnCode_t rc = RTC_OK;
  std::unique_ptr<DataLink> link =
      pull ? transportOf(props)->subscribeSource(*static_cast<InPortBase*>(p), label, props, cp,
                                                 [adapter, lost] { adapter->post(lost); }, rc)
           : transportOf(props)->subscribeOutbound(*static_cast<OutPortBase*>(p), label, cp,
                                                   [adapter, lost] { adapter->post(lost); }, rc);
  if (!link) {
    log(LogLevel::Warn, label + ": connection refused: no data object of the peer");
  }
  setDataLink(id, std::move(link));
  return rc;
}

void PortServant::unsubscribe(const std::string& id) {
  setDataLink(id, nullptr);
  std::vector<std::string> consumers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_boundConsumers.find(id);
    if (it != m_boundConsumers.end()) {
      consumers.swap(it->second);
      m_boundConsumers.erase(it);
    }
  }
  for (const std::string& name : consumers) {
    static_cast<CorbaPort*>(m_port)->unbindConsumer(name.c_str());
  }
  std::vector<PortBase*> peers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(id);
    if (it == m_links.end()) {
      return;
    }
    peers = it->second;
    m_links.erase(it);
  }
  for (PortBase* peer : peers) {
    m_adapter.unlink(peer, m_port);
  }
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
