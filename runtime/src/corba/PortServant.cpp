/*
 * Serves a port's CORBA interface: it describes the port, and makes and undoes connections that
 * run through a chain of ports. connect hands the profile to the first listed port; in
 * notify_connect each port publishes its entries, forwards the profile to the next port, then
 * subscribes with what came back and stores the profile. disconnect and notify_disconnect walk the
 * same list to undo this, finding the connection by its stored id. m_mutex guards the stored
 * connectors and links and is not recursive, so it is released before calls to other ports and
 * before helpers that lock it themselves.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <rtm/CorbaPort.h>
#include <rtm/InPortBase.h>
#include <rtm/Manager.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include "Log.h"
#include "Text.h"
#include "Transport.h"
#include "corba/Adapter.h"
#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {
namespace {

// The interface types a data port offers: every registered transport's,
// comma-separated ("corba_cdr,shared_memory").
std::string interfaceTypes() {
  std::string list;
  for (const auto& entry : registeredTransports()) {
    list += (list.empty() ? "" : ",") + entry.first;
  }
  return list;
}

// True when cp lists one port more than once (nil entries aside). Such a
// profile would make notify_connect forward to itself without end, so it is
// refused before anything is forwarded. References are grouped by their
// hash first, so a long list costs no comparison of every pair.
bool listsAPortTwice(const ConnectorProfile& cp) {
  constexpr CORBA::ULong kHashRange = 0xffffffffu;
  std::vector<std::pair<CORBA::ULong, CORBA::ULong> > hashed;
  for (CORBA::ULong i = 0; i < cp.ports.length(); ++i) {
    if (!CORBA::is_nil(cp.ports[i])) {
      // Equal hashes do not prove that two references are the same, so they only choose which
      // pairs to compare. With hashes 7, 9, 7 for ports 0, 1, 2, sorting gives (7,0), (7,2),
      // (9,1), and only ports 0 and 2 are compared.
      hashed.emplace_back(cp.ports[i]->_hash(kHashRange), i);
    }
  }
  std::sort(hashed.begin(), hashed.end());
  for (std::size_t first = 0; first < hashed.size(); ++first) {
    for (std::size_t other = first + 1;
         other < hashed.size() && hashed[other].first == hashed[first].first; ++other) {
      // A comparison that raises counts as "not the same port", and the search goes on.
      try {
        if (cp.ports[hashed[first].second]->_is_equivalent(cp.ports[hashed[other].second])) {
          return true;
        }
      } catch (const CORBA::SystemException&) {
      }
    }
  }
  return false;
}

std::string lower(std::string s) {
  for (char& c : s) {
    // std::tolower is undefined for negative values, hence the cast to unsigned char.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

}  // namespace

// Adds an entry even when the name is already present; findString then still returns the earlier
// one. The list owns copies of both strings.
void appendString(SDOPackage::NVList& list, const std::string& name, const std::string& value) {
  CORBA::ULong n = list.length();
  list.length(n + 1);
  list[n].name = CORBA::string_dup(name.c_str());
  list[n].value <<= value.c_str();
}

std::string findString(const SDOPackage::NVList& list, const std::string& name,
                       const std::string& def) {
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    const char* value = nullptr;
    // An entry of the right name that does not hold a string is passed over, and the search
    // continues. The value points into the list, so it is copied into the returned string.
    if (name == static_cast<const char*>(list[i].name) && (list[i].value >>= value)) {
      return value;
    }
  }
  return def;
}

// Blanks are removed and case is folded: " Little, BIG" gives "little". Without a comma the whole
// text is the token, and an empty list gives an empty string.
std::string firstToken(const std::string& list) {
  std::string token = list.substr(0, list.find(','));
  token.erase(std::remove_if(token.begin(), token.end(),
                             [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
              token.end());
  return lower(token);
}

// Strips "dataport." from the names and lets entries for this side override the general ones;
// those for the other side are dropped. For an InPort, dataport.buffer.length=8 with
// dataport.inport.buffer.length=16 gives buffer.length=16, whichever comes first in the list.
coil::Properties connectionProperties(const SDOPackage::NVList& list, PortKind kind) {
  const std::string side = kind == PortKind::DataIn ? "inport." : "outport.";
  coil::Properties general;
  coil::Properties specific;
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    std::string name = static_cast<const char*>(list[i].name);
    const char* value = nullptr;
    // Entries that hold no string, or lie outside "dataport.", do not count; 9 is the length of
    // that prefix.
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
  // Merged only after the loop, so the order of the entries cannot let a general value win over a
  // specific one.
  general << specific;
  return general;
}

bool isDataPort(PortKind kind) { return kind != PortKind::Service; }

// The name is copied so that port() can look the port up and compare addresses without
// dereferencing m_port.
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
  // Must come before m_mutex is taken: it locks the mutex itself and may call other ports.
  dropDeadConnectors();
  // The _var frees the profile if anything below throws; _retn() at the end hands it to the
  // caller.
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
      appendString(profile->properties, "dataport.interface_type", interfaceTypes());
      break;
    case PortKind::DataOut:
      appendString(profile->properties, "port.port_type", "DataOutPort");
      appendString(profile->properties, "dataport.data_type", p->dataType());
      appendString(profile->properties, "dataport.subscription_type", "flush,new,periodic");
      appendString(profile->properties, "dataport.dataflow_type", "push,pull");
      appendString(profile->properties, "dataport.interface_type", interfaceTypes());
      break;
    case PortKind::Service:
      appendString(profile->properties, "port.port_type", "CorbaPort");
      break;
  }
  return profile._retn();
}

ConnectorProfileList* PortServant::get_connector_profiles() {
  // Called only for its check: it raises OBJECT_NOT_EXIST when the port is no longer on the
  // component.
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
  // The result is ignored on purpose: when the id is unknown, cp is left as it is, and that empty
  // profile is the answer.
  storedConnector(connector_id, cp.inout());
  return cp._retn();
}

// Copies the profile out under the lock, so that callers can go on to call other ports without
// holding it. When the id is unknown, cp is not touched.
bool PortServant::storedConnector(const char* connector_id, ConnectorProfile& cp) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const ConnectorProfile& stored : m_connectors) {
    if (std::string(stored.connector_id) == connector_id) {
      cp = stored;
      return true;
    }
  }
  return false;
}

// Starts a connection on behalf of the caller. cp comes back with the id and with the entries the
// ports on the chain added.
ReturnCode_t PortServant::connect(ConnectorProfile& cp) {
  PortBase* p = port();
  std::string id = static_cast<const char*>(cp.connector_id);
  // An empty id gets a new UUID. A given id must not be in use at this port, since stored
  // connectors are found by id alone.
  if (id.empty()) {
    cp.connector_id = CORBA::string_dup(newUuid().c_str());
  } else {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ConnectorProfile& stored : m_connectors) {
      if (id == static_cast<const char*>(stored.connector_id)) {
        return PRECONDITION_NOT_MET;
      }
    }
  }
  // subscribe refuses a data connection whose byte order list lacks little, so a caller that named
  // none gets a list that holds it.
  if (isDataPort(p->kind()) && findString(cp.properties, "dataport.serializer.cdr.endian").empty()) {
    appendString(cp.properties, "dataport.serializer.cdr.endian", "little,big");
  }
  // Must precede the use of cp.ports[0] below.
  if (cp.ports.length() == 0) {
    return BAD_PARAMETER;
  }
  if (refusedAsRepeating(cp, "connect")) {
    return BAD_PARAMETER;
  }
  ReturnCode_t rc;
  try {
    ::RTC::PortService_var first = ::RTC::PortService::_duplicate(cp.ports[0]);
    // One call sets up the whole chain, as each port forwards to the next. This port is reached
    // through the list like the others, so m_mutex must not be held here.
    rc = first->notify_connect(cp);
  } catch (const CORBA::SystemException& e) {
    log(LogLevel::Warn, m_name + ": connect: notify_connect raised " + e._name());
    return BAD_PARAMETER;
  }
  if (rc != RTC_OK) {
    // Ports store the profile even when a step of theirs failed, so the id can be looked up and
    // the partial connection undone. The caller still gets the original failure, not the result of
    // this call.
    disconnect(cp.connector_id);
  }
  return rc;
}

// The first listed port that answers decides the result, as it passes the call down the rest of
// the chain. With ports A, B, C and A not answering, B is called and forwards to C. RTC_ERROR
// means that none answered.
ReturnCode_t PortServant::disconnect(const char* connector_id) {
  port();
  ConnectorProfile cp;
  if (!storedConnector(connector_id, cp)) {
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
    // The ids are copied first because each disconnect may erase from m_connectors, under this
    // same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ConnectorProfile& stored : m_connectors) {
      ids.push_back(static_cast<const char*>(stored.connector_id));
    }
  }
  ReturnCode_t result = RTC_OK;
  for (const std::string& id : ids) {
    ReturnCode_t rc = disconnect(id.c_str());
    if (rc != RTC_OK) {
      // A failure does not stop the loop; the last one is returned.
      result = rc;
    }
  }
  return result;
}

// Returns this port's position in the list, or -1 when it is not listed. Nil entries and
// comparisons that raise count as no match.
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

bool PortServant::refusedAsRepeating(const ConnectorProfile& cp, const char* operation) {
  if (!listsAPortTwice(cp)) {
    return false;
  }
  peerLine(std::string(m_owner->getInstanceName()) + "." + m_name + ": " + operation +
           " refused: connector profile '" + static_cast<const char*>(cp.name) +
           "' lists a port more than once");
  return true;
}

// A profile that lists a port twice is refused before this port publishes,
// forwards or stores anything: a peer may call this directly with one.
ReturnCode_t PortServant::notify_connect(ConnectorProfile& cp) {
  port();
  if (refusedAsRepeating(cp, "notify_connect")) {
    return BAD_PARAMETER;
  }
  // Publishing comes before forwarding and subscribing after it, so that subscribe sees the
  // entries of every port reached. For A, B, C the order is publish A, B, C, then subscribe C, B,
  // A.
  ReturnCode_t published = publish(cp);
  ReturnCode_t forwarded = RTC_OK;
  CORBA::Long self = indexIn(cp);
  if (self < 0) {
    // A port that is not listed has no next port and no position to subscribe from, but the
    // profile is still stored below.
    forwarded = BAD_PARAMETER;
  } else if (static_cast<CORBA::ULong>(self) + 1 < cp.ports.length()) {
    try {
      ::RTC::PortService_var next = ::RTC::PortService::_duplicate(cp.ports[static_cast<CORBA::ULong>(self) + 1]);
      forwarded = next->notify_connect(cp);
    } catch (const CORBA::SystemException& e) {
      log(LogLevel::Warn, m_name + ": notify_connect to the next port raised " + e._name());
      // The failure is only noted; this port still subscribes and stores the profile, so a later
      // disconnect finds it.
      forwarded = RTC_ERROR;
    }
  }
  ReturnCode_t subscribed = self < 0 ? RTC_OK : subscribe(cp, static_cast<CORBA::ULong>(self));
  {
    // Stored whatever the results so far, since disconnect and notify_disconnect undo only
    // connections they find here. A profile with the same id is replaced, so ids stay unique.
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
  // The earliest failure in this order is reported, so a publishing error hides a later
  // subscribing one.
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
  if (isDataPort(p->kind())) {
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
    // A provider without a reference is left out, and so is everything when there is no ORB to
    // turn references into text.
    if (CORBA::is_nil(ref.in()) || CORBA::is_nil(orb)) {
      continue;
    }
    CORBA::String_var ior = orb->object_to_string(ref.in());
    std::string key = info.type_name + "." + info.instance_name;
    // The long name is one that a consumer's "required" entry can point to; the short one serves
    // consumers of equal type and instance name. For owner Arm0, port svc, type Grip and instance
    // g, they are "Arm0.port.svc.provided.Grip.g" and "port.Grip.g".
    appendString(cp.properties, qualified + ".provided." + key, ior.in());
    appendString(cp.properties, "port." + key, ior.in());
  }
  return RTC_OK;
}

ReturnCode_t PortServant::notify_disconnect(const char* connector_id) {
  port();
  ConnectorProfile cp;
  // A repeated call for the same connector ends here with BAD_PARAMETER, as the first one erased
  // the profile.
  if (!storedConnector(connector_id, cp)) {
    return BAD_PARAMETER;
  }
  ReturnCode_t rc = RTC_OK;
  CORBA::Long self = indexIn(cp);
  // Looks for the next port that answers and stops there, since that port carries the call
  // further. At A in A, B, C with B not answering, C is called. If this port is not listed, self
  // is -1 and the loop does not run.
  for (CORBA::ULong i = static_cast<CORBA::ULong>(self + 1); self >= 0 && i < cp.ports.length();
       ++i) {
    try {
      ::RTC::PortService_var next = ::RTC::PortService::_duplicate(cp.ports[i]);
      rc = next->notify_disconnect(connector_id);
      break;
    } catch (const CORBA::SystemException&) {
    }
  }
  // Runs whatever the later ports returned, so this port's own side is undone in any case. It
  // locks m_mutex itself and so must come before the lock below.
  unsubscribe(connector_id);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_connectors.erase(std::remove_if(m_connectors.begin(), m_connectors.end(),
                                    [&](const ConnectorProfile& c) {
                                      return std::string(c.connector_id) == connector_id;
                                    }),
                     m_connectors.end());
  return rc;
}

// Undoes this port's links without telling the peers or removing the stored connectors. The ids in
// m_links cover bound consumers too, because subscribe makes an entry there, perhaps an empty one,
// before it binds them.
void PortServant::dropLinks() {
  std::vector<std::string> ids;
  std::map<std::string, std::unique_ptr<DataLink> > dataLinks;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_links) {
      ids.push_back(l.first);
    }
    // Swapped out so that the data links are destroyed after the lock is released.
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
    // Works on a copy, because the calls below may take long and disconnecting changes
    // m_connectors.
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
        // A peer that cannot be asked counts as dead, just like one that says it no longer exists.
        // One dead port is enough to drop the whole connector.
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
