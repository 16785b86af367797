#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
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

// A new connector id in the 36-character UUID text form (version 4).
std::string newConnectorId() {
  static std::mutex mutex;
  static std::random_device device;
  static std::mt19937_64 engine(device());
  unsigned char bytes[16];
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(engine() & 0xffu);
    }
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0fu) | 0x40u);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3fu) | 0x80u);
  char text[37];
  std::snprintf(text, sizeof(text),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string lower(std::string s) {
  for (char& c : s) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

// The first token of a comma-separated list, blanks removed, lower case.
std::string firstToken(const std::string& list) {
  std::string token = list.substr(0, list.find(','));
  token.erase(std::remove_if(token.begin(), token.end(),
                             [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
              token.end());
  return lower(token);
}

// A data port's view of a connector's properties: "dataport." removed, and
// the keys under "dataport.inport." or "dataport.outport." overriding the
// general ones for that side.
coil::Properties connectionProperties(const SDOPackage::NVList& list, PortKind kind) {
  const std::string side = kind == PortKind::DataIn ? "inport." : "outport.";
  coil::Properties general;
  coil::Properties specific;
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    std::string name = static_cast<const char*>(list[i].name);
    const char* value = nullptr;
    if (!(list[i].value >>= value) || name.compare(0, 9, "dataport.") != 0) {
      continue;
    }
    name = name.substr(9);
    if (name.compare(0, 7, "inport.") == 0 || name.compare(0, 8, "outport.") == 0) {
      if (name.compare(0, side.size(), side) == 0) {
        specific.setProperty(name.substr(side.size()), value);
      }
      continue;
    }
    general.setProperty(name, value);
  }
  general << specific;
  return general;
}

bool isDataPort(PortKind kind) { return kind != PortKind::Service; }

}  // namespace

PortServant::PortServant(Adapter& adapter, RTObject_impl* owner, PortBase* port)
    : m_adapter(adapter), m_owner(owner), m_port(port), m_name(port->getName()) {}

// The port is looked up again on every call, so that a port taken off its
// component is never used through a stale pointer.
PortBase* PortServant::port() {
  PortBase* found = m_owner->findPort(m_name.c_str());
  if (found != m_port) {
    throw CORBA::OBJECT_NOT_EXIST();
  }
  return found;
}

PortProfile* PortServant::get_port_profile() {
  PortBase* p = port();
  dropDeadConnectors();
  PortProfile_var profile = new PortProfile;
  profile->name = CORBA::string_dup((std::string(m_owner->getInstanceName()) + "." + m_name).c_str());
  if (p->kind() == PortKind::Service) {
    for (const CorbaPort::InterfaceInfo& info : static_cast<CorbaPort*>(p)->interfaces()) {
      CORBA::ULong n = profile->interfaces.length();
      profile->interfaces.length(n + 1);
      profile->interfaces[n].instance_name = CORBA::string_dup(info.instance_name.c_str());
      profile->interfaces[n].type_name = CORBA::string_dup(info.type_name.c_str());
      profile->interfaces[n].polarity = info.provided ? PROVIDED : REQUIRED;
    }
  }
  profile->port_ref = _this();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    profile->connector_profiles.length(static_cast<CORBA::ULong>(m_connectors.size()));
    for (std::size_t i = 0; i < m_connectors.size(); ++i) {
      profile->connector_profiles[static_cast<CORBA::ULong>(i)] = m_connectors[i];
    }
  }
  profile->owner = m_owner->getObjRef();
  switch (p->kind()) {
    case PortKind::DataIn:
      appendString(profile->properties, "port.port_type", "DataInPort");
      appendString(profile->properties, "dataport.data_type", p->dataType());
      appendString(profile->properties, "dataport.subscription_type", "Any");
      appendString(profile->properties, "dataport.dataflow_type", "push,pull");
      appendString(profile->properties, "dataport.interface_type", "corba_cdr");
      break;
    case PortKind::DataOut:
      appendString(profile->properties, "port.port_type", "DataOutPort");
      appendString(profile->properties, "dataport.data_type", p->dataType());
      appendString(profile->properties, "dataport.subscription_type", "flush,new,periodic");
      appendString(profile->properties, "dataport.dataflow_type", "push,pull");
      appendString(profile->properties, "dataport.interface_type", "corba_cdr");
      break;
    case PortKind::Service:
      appendString(profile->properties, "port.port_type", "CorbaPort");
      break;
  }
  return profile._retn();
}

ConnectorProfileList* PortServant::get_connector_profiles() {
  port();
  dropDeadConnectors();
  ConnectorProfileList_var list = new ConnectorProfileList;
  std::lock_guard<std::mutex> lock(m_mutex);
  list->length(static_cast<CORBA::ULong>(m_connectors.size()));
  for (std::size_t i = 0; i < m_connectors.size(); ++i) {
    list[static_cast<CORBA::ULong>(i)] = m_connectors[i];
  }
  return list._retn();
}

// An unknown id gives a profile with every member empty.
ConnectorProfile* PortServant::get_connector_profile(const char* connector_id) {
  port();
  dropDeadConnectors();
  ConnectorProfile_var cp = new ConnectorProfile;
  cp->name = CORBA::string_dup("");
  cp->connector_id = CORBA::string_dup("");
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const ConnectorProfile& stored : m_connectors) {
    if (std::string(stored.connector_id) == connector_id) {
      cp = new ConnectorProfile(stored);
    }
  }
  return cp._retn();
}

ReturnCode_t PortServant::connect(ConnectorProfile& cp) {
  PortBase* p = port();
  std::string id = static_cast<const char*>(cp.connector_id);
  if (id.empty()) {
    cp.connector_id = CORBA::string_dup(newConnectorId().c_str());
  } else {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ConnectorProfile& stored : m_connectors) {
      if (id == static_cast<const char*>(stored.connector_id)) {
        return PRECONDITION_NOT_MET;
      }
    }
  }
  if (isDataPort(p->kind()) && findString(cp.properties, "dataport.serializer.cdr.endian").empty()) {
    appendString(cp.properties, "dataport.serializer.cdr.endian", "little,big");
  }
  if (cp.ports.length() == 0) {
    return BAD_PARAMETER;
  }
  ReturnCode_t rc;
  try {
    ::RTC::PortService_var first = ::RTC::PortService::_duplicate(cp.ports[0]);
    rc = first->notify_connect(cp);
  } catch (const CORBA::SystemException& e) {
    log(LogLevel::Warn, m_name + ": connect: notify_connect raised " + e._name());
    return BAD_PARAMETER;
  }
  if (rc != RTC_OK) {
    disconnect(cp.connector_id);
  }
  return rc;
}

ReturnCode_t PortServant::disconnect(const char* connector_id) {
  port();
  ConnectorProfile cp;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ConnectorProfile& stored : m_connectors) {
      if (std::string(stored.connector_id) == connector_id) {
        cp = stored;
        found = true;
      }
    }
  }
  if (!found) {
    return BAD_PARAMETER;
  }
  for (CORBA::ULong i = 0; i < cp.ports.length(); ++i) {
    try {
      ::RTC::PortService_var peer = ::RTC::PortService::_duplicate(cp.ports[i]);
      return peer->notify_disconnect(connector_id);
    } catch (const CORBA::SystemException&) {
    }
  }
  return RTC_ERROR;
}

ReturnCode_t PortServant::disconnect_all() {
  std::vector<std::string> ids;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ConnectorProfile& stored : m_connectors) {
      ids.push_back(static_cast<const char*>(stored.connector_id));
    }
  }
  ReturnCode_t result = RTC_OK;
  for (const std::string& id : ids) {
    ReturnCode_t rc = disconnect(id.c_str());
    if (rc != RTC_OK) {
      result = rc;
    }
  }
  return result;
}

CORBA::Long PortServant::indexIn(const ConnectorProfile& cp) {
  ::RTC::PortService_var self = _this();
  for (CORBA::ULong i = 0; i < cp.ports.length(); ++i) {
    try {
      if (!CORBA::is_nil(cp.ports[i]) && self->_is_equivalent(cp.ports[i])) {
        return static_cast<CORBA::Long>(i);
      }
    } catch (const CORBA::SystemException&) {
    }
  }
  return -1;
}

ReturnCode_t PortServant::notify_connect(ConnectorProfile& cp) {
  port();
  ReturnCode_t published = publish(cp);
  ReturnCode_t forwarded = RTC_OK;
  CORBA::Long self = indexIn(cp);
  if (self < 0) {
    forwarded = BAD_PARAMETER;
  } else if (static_cast<CORBA::ULong>(self) + 1 < cp.ports.length()) {
    try {
      ::RTC::PortService_var next = ::RTC::PortService::_duplicate(cp.ports[static_cast<CORBA::ULong>(self) + 1]);
      forwarded = next->notify_connect(cp);
    } catch (const CORBA::SystemException& e) {
      log(LogLevel::Warn, m_name + ": notify_connect to the next port raised " + e._name());
      forwarded = RTC_ERROR;
    }
  }
  ReturnCode_t subscribed = self < 0 ? RTC_OK : subscribe(cp, static_cast<CORBA::ULong>(self));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string id = static_cast<const char*>(cp.connector_id);
    auto same = std::find_if(m_connectors.begin(), m_connectors.end(),
                             [&](const ConnectorProfile& c) {
                               return id == static_cast<const char*>(c.connector_id);
                             });
    if (same != m_connectors.end()) {
      *same = cp;
    } else {
      m_connectors.push_back(cp);
    }
  }
  for (ReturnCode_t rc : {published, forwarded, subscribed}) {
    if (rc != RTC_OK) {
      return rc;
    }
  }
  return RTC_OK;
}

// A service port publishes the reference of each provider under
// "<owner>.port.<port>.provided.<type>.<instance>" and
// "port.<type>.<instance>"; a data port publishes nothing for a connection
// within this process.
ReturnCode_t PortServant::publish(ConnectorProfile& cp) {
  PortBase* p = port();
  if (p->kind() == PortKind::DataIn) {
    return publishData(cp);
  }
  if (p->kind() != PortKind::Service) {
    return RTC_OK;
  }
  CorbaPort* service = static_cast<CorbaPort*>(p);
  CORBA::ORB_ptr orb = m_adapter.manager().getORB();
  std::string qualified = std::string(m_owner->getInstanceName()) + ".port." + m_name;
  for (const CorbaPort::InterfaceInfo& info : service->interfaces()) {
    if (!info.provided) {
      continue;
    }
    CORBA::Object_var ref = service->providerReference(info.instance_name.c_str());
    if (CORBA::is_nil(ref.in()) || CORBA::is_nil(orb)) {
      continue;
    }
    CORBA::String_var ior = orb->object_to_string(ref.in());
    std::string key = info.type_name + "." + info.instance_name;
    appendString(cp.properties, qualified + ".provided." + key, ior.in());
    appendString(cp.properties, "port." + key, ior.in());
  }
  return RTC_OK;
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
    std::string endian = props.hasKey("serializer") != nullptr
                             ? firstToken(props.getProperty("serializer.cdr.endian"))
                             : "little";
    std::string subscription = props.getProperty("subscription_type", "flush");
    // clang-format off
    const struct { bool refused; const char* why; ReturnCode_t rc; } checks[] = {
        {flow != "push" && flow != "pull",                   "dataflow_type",      BAD_PARAMETER},
        {props.getProperty("interface_type") != "corba_cdr", "interface_type",     BAD_PARAMETER},
        {endian != "little" && endian != "big",              "serializer.cdr.endian", UNSUPPORTED},
        {subscription != "flush" && subscription != "new" &&
         subscription != "periodic",                         "subscription_type",  RTC_ERROR},
    };
    // clang-format on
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
      if (m_adapter.link(peer, p, props)) {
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
    const std::string key = info.type_name + "." + info.instance_name;
    std::string own;
    CORBA::Object_var mine = service->providerReference(info.instance_name.c_str());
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
    std::string refusal;
    try {
      CORBA::Object_var obj = value.compare(0, 4, "IOR:") == 0 && !CORBA::is_nil(orb)
                                  ? orb->string_to_object(value.c_str())
                                  : CORBA::Object::_nil();
      if (CORBA::is_nil(obj.in())) {
        refusal = "no IOR";
      } else if (service->bindConsumer(info.instance_name.c_str(), obj.in())) {
        bound.push_back(info.instance_name);
      } else {
        refusal = "the object has another interface";
      }
    } catch (const CORBA::Exception& e) {
      refusal = std::string("narrowing raised ") + e._name();
    }
    if (!refusal.empty()) {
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

// An InPort connected with a port of another process serves an InPortCdr
// object for that connection (push); for anything else subscribe decides.
ReturnCode_t PortServant::publishData(ConnectorProfile& cp) {
  coil::Properties props = connectionProperties(cp.properties, PortKind::DataIn);
  if (props.getProperty("dataflow_type") != "push" ||
      props.getProperty("interface_type") != "corba_cdr" || !hasForeignPeer(cp)) {
    return RTC_OK;
  }
  ReturnCode_t rc = RTC_OK;
  std::unique_ptr<DataLink> link =
      DataLink::publishInbound(m_adapter, *static_cast<InPortBase*>(port()), props, cp, rc);
  setDataLink(static_cast<const char*>(cp.connector_id), std::move(link));
  return rc;
}

// Push only: the InPort starts reading from the buffer it published, the
// OutPort starts putting to the peer's InPortCdr object. A put that raises
// disconnects the connector through this port's own object, on the
// adapter's thread.
ReturnCode_t PortServant::subscribeData(const ConnectorProfile& cp, const coil::Properties& props) {
  PortBase* p = port();
  std::string id = static_cast<const char*>(cp.connector_id);
  std::string label = std::string(m_owner->getInstanceName()) + "." + m_name;
  if (props.getProperty("dataflow_type") != "push") {
    log(LogLevel::Warn, label + ": connection refused: pull from another process is not served");
    return BAD_PARAMETER;
  }
  if (p->kind() == PortKind::DataIn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_dataLinks.find(id);
    if (it == m_dataLinks.end()) {
      return BAD_PARAMETER;
    }
    it->second->attach();
    return RTC_OK;
  }
  if (props.getProperty("subscription_type", "flush") != "flush") {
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
  ReturnCode_t rc = RTC_OK;
  std::unique_ptr<DataLink> link = DataLink::subscribeOutbound(
      m_adapter, *static_cast<OutPortBase*>(p), label, cp, lost, rc);
  if (!link) {
    log(LogLevel::Warn, label + ": connection refused: no InPortCdr object of the peer");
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

ReturnCode_t PortServant::notify_disconnect(const char* connector_id) {
  port();
  ConnectorProfile cp;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ConnectorProfile& stored : m_connectors) {
      if (std::string(stored.connector_id) == connector_id) {
        cp = stored;
        found = true;
      }
    }
  }
  if (!found) {
    return BAD_PARAMETER;
  }
  ReturnCode_t rc = RTC_OK;
  CORBA::Long self = indexIn(cp);
  for (CORBA::ULong i = static_cast<CORBA::ULong>(self + 1); self >= 0 && i < cp.ports.length();
       ++i) {
    try {
      ::RTC::PortService_var next = ::RTC::PortService::_duplicate(cp.ports[i]);
      rc = next->notify_disconnect(connector_id);
      break;
    } catch (const CORBA::SystemException&) {
    }
  }
  unsubscribe(connector_id);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_connectors.erase(std::remove_if(m_connectors.begin(), m_connectors.end(),
                                    [&](const ConnectorProfile& c) {
                                      return std::string(c.connector_id) == connector_id;
                                    }),
                     m_connectors.end());
  return rc;
}

void PortServant::dropLinks() {
  std::vector<std::string> ids;
  std::map<std::string, std::unique_ptr<DataLink> > dataLinks;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_links) {
      ids.push_back(l.first);
    }
    dataLinks.swap(m_dataLinks);
  }
  dataLinks.clear();
  for (const std::string& id : ids) {
    unsubscribe(id);
  }
}

// A peer port of this process is alive while the adapter knows it; one of
// another process is asked.
void PortServant::dropDeadConnectors() {
  std::vector<ConnectorProfile> connectors;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connectors = m_connectors;
  }
  ::RTC::PortService_var self = _this();
  for (const ConnectorProfile& cp : connectors) {
    bool dead = false;
    for (CORBA::ULong i = 0; i < cp.ports.length() && !dead; ++i) {
      if (self->_is_equivalent(cp.ports[i])) {
        continue;
      }
      if (m_adapter.localPort(cp.ports[i], nullptr) != nullptr) {
        continue;
      }
      try {
        dead = cp.ports[i]->_non_existent();
      } catch (const CORBA::SystemException&) {
        dead = true;
      }
    }
    if (dead) {
      disconnect(cp.connector_id);
      // The chain may not reach this port when the dead one came first.
      notify_disconnect(cp.connector_id);
    }
  }
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
