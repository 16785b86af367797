/*
 * Runs a small CORBA port inside this process and joins it to a component's port. The constructor
 * activates the servants and then asks the target to connect, which brings notify_connect to
 * PortServant. For Input, InputServant::put queues values in Shared and PrivatePort::next takes
 * them out; for Output, notify_connect stores the component's input in Shared and PrivatePort::put
 * calls it. ORB threads and the command's thread meet in Shared, which the servants co-own so that
 * it can outlive the PrivatePort.
 */
#include "PrivatePort.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace rtctl {

// What the servants and the command share: the values received, and the
// state of the connection as the component's side saw it.
struct PrivatePort::Shared {
  // Guards the values, dropped and peerInput. It is not held together with PortServant's m_mutex,
  // so the two need no locking order.
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Octets> values;
  // Set by notify_disconnect and not reset afterwards.
  bool dropped = false;
  OpenRTM::InPortCdr_var peerInput;  // Output: the component's input
};

namespace {

// Values held for a printer that falls behind; older ones are dropped.
constexpr std::size_t kHeldValues = 64;

// Returns the first entry with this name that holds a string; one of the same name with another
// type is passed over. An absent entry and an empty string both give "".
std::string findString(const SDOPackage::NVList& list, const char* name) {
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    const char* value = nullptr;
    if (std::string(list[i].name.in()) == name && (list[i].value >>= value)) {
      return value;
    }
  }
  return "";
}

void addString(SDOPackage::NVList& list, const char* name, const std::string& value) {
  const CORBA::ULong at = list.length();
  // Growing a CORBA sequence keeps its entries, so this appends. It does not look for an entry of
  // the same name.
  list.length(at + 1);
  list[at].name = name;
  list[at].value <<= value.c_str();
}

class InputServant : public POA_OpenRTM::InPortCdr {
 public:
  explicit InputServant(std::shared_ptr<PrivatePort::Shared> shared) : m_shared(std::move(shared)) {}

  // Called by the ORB for each value the component pushes. It answers PORT_OK even when the oldest
  // value had to make room, so a slow reader does not hold up the component.
  OpenRTM::PortStatus put(const OpenRTM::CdrData& data) override {
    // The data belongs to the request and is gone after the call, so the octets are copied, and
    // before the lock is taken to keep it short.
    Octets value(data.get_buffer(), data.get_buffer() + data.length());
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      // With 64 values waiting, the 65th pushes out the first. Testing for equality is enough
      // because each call adds just one.
      if (m_shared->values.size() == kHeldValues) {
        m_shared->values.pop_front();
      }
      m_shared->values.push_back(std::move(value));
    }
    m_shared->arrived.notify_one();
    return OpenRTM::PORT_OK;
  }

 private:
  std::shared_ptr<PrivatePort::Shared> m_shared;
};

// The private port's object: what a port of another component answers in
// a connection's chain. It publishes its input's reference (Input) or takes
// the component's input from the finished profile (Output).
class PortServant : public POA_RTC::PortService {
 public:
  PortServant(std::shared_ptr<PrivatePort::Shared> shared, PrivatePort::Role role,
              std::string dataType, std::string input, CORBA::ORB_ptr orb)
      : m_shared(std::move(shared)), m_role(role), m_dataType(std::move(dataType)),
        m_inputIor(std::move(input)), m_orb(CORBA::ORB::_duplicate(orb)) {}

  // Its own reference, once activated.
  void setSelf(RTC::PortService_ptr self) {
    // The reference exists only after activation, so it cannot be a constructor argument. It has
    // to be set before connecting, because forward and forwardDisconnect look for it among the
    // ports.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_self = RTC::PortService::_duplicate(self);
  }

  RTC::PortProfile* get_port_profile() override {
    // The _var frees the profile if something below throws; _retn then hands it to the caller.
    RTC::PortProfile_var profile = new RTC::PortProfile;
    profile->name = m_role == PrivatePort::Role::Input ? "rtctl.print" : "rtctl.inject";
    profile->owner = RTC::RTObject::_nil();
    std::lock_guard<std::mutex> lock(m_mutex);
    profile->port_ref = RTC::PortService::_duplicate(m_self.in());
    // An empty m_stored means no connection, and at most one is kept.
    profile->connector_profiles.length(m_stored.empty() ? 0 : 1);
    if (!m_stored.empty()) {
      profile->connector_profiles[0] = m_profile;
    }
    addString(profile->properties, "port.port_type",
              m_role == PrivatePort::Role::Input ? "DataInPort" : "DataOutPort");
    addString(profile->properties, "dataport.data_type", m_dataType);
    addString(profile->properties, "dataport.dataflow_type", "push");
    addString(profile->properties, "dataport.interface_type", "corba_cdr");
    addString(profile->properties, "dataport.subscription_type",
              m_role == PrivatePort::Role::Input ? "Any" : "flush");
    return profile._retn();
  }

  RTC::ConnectorProfileList* get_connector_profiles() override {
    RTC::ConnectorProfileList_var list = new RTC::ConnectorProfileList;
    std::lock_guard<std::mutex> lock(m_mutex);
    list->length(m_stored.empty() ? 0 : 1);
    if (!m_stored.empty()) {
      list[0] = m_profile;
    }
    return list._retn();
  }

  RTC::ConnectorProfile* get_connector_profile(const char* id) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown id yields an empty profile, since a CORBA operation may not return a null
    // pointer. The second test keeps an empty id from matching the unconnected state.
    return m_stored == id && !m_stored.empty() ? new RTC::ConnectorProfile(m_profile)
                                               : new RTC::ConnectorProfile;
  }

  // Connections are made by rtctl through the component's port only.
  RTC::ReturnCode_t connect(RTC::ConnectorProfile&) override { return RTC::UNSUPPORTED; }
  RTC::ReturnCode_t disconnect(const char* id) override { return forget(id); }
  RTC::ReturnCode_t disconnect_all() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The argument points into m_stored itself, which works because forgetLocked compares before
    // it clears.
    return forgetLocked(m_stored.c_str());
  }

  // The order matters. An Input adds its own reference before forwarding, so that the profile
  // going back to the component carries it. An Output forwards first, because the component's
  // input comes later in the chain and adds its reference during that call.
  RTC::ReturnCode_t notify_connect(RTC::ConnectorProfile& cp) override {
    if (m_role == PrivatePort::Role::Input) {
      addString(cp.properties, "dataport.corba_cdr.inport_ior", m_inputIor);
      const CORBA::ULong at = cp.properties.length();
      cp.properties.length(at + 1);
      cp.properties[at].name = "dataport.corba_cdr.inport_ref";
      CORBA::Object_var object = orbObject(m_inputIor);
      OpenRTM::InPortCdr_var input = OpenRTM::InPortCdr::_narrow(object.in());
      cp.properties[at].value <<= input.in();
    }
    RTC::ReturnCode_t result = forward(cp);
    if (m_role == PrivatePort::Role::Output) {
      const std::string ior = findString(cp.properties, "dataport.corba_cdr.inport_ior");
      // Without a reference in the profile the object stays nil, and narrowing nil gives nil
      // again.
      CORBA::Object_var object = ior.empty() ? CORBA::Object::_nil() : orbObject(ior);
      OpenRTM::InPortCdr_var input = OpenRTM::InPortCdr::_narrow(object.in());
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      m_shared->peerInput = input;
      // A connection that succeeded but left no input to push to is reported as failed; an earlier
      // error code is kept.
      if (CORBA::is_nil(input.in()) && result == RTC::RTC_OK) {
        result = RTC::BAD_PARAMETER;
      }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored last, so the copy includes what the ports further down the chain added.
    m_profile = cp;
    m_stored = cp.connector_id.in();
    return result;
  }

  RTC::ReturnCode_t notify_disconnect(const char* id) override {
    // The profile is copied so that the lock is free while the next port is called.
    // forwardDisconnect also takes m_mutex, which is not recursive.
    RTC::ConnectorProfile held;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stored.empty() || m_stored != id) {
        return RTC::BAD_PARAMETER;
      }
      held = m_profile;
    }
    // The ports after this one end their side of the connection too: an
    // input left holding it would go on reading it ahead of later ones.
    RTC::ReturnCode_t result = forwardDisconnect(held);
    // The lock was released in between, so another call may have removed the connection already;
    // then dropped is left alone.
    if (forget(id) == RTC::RTC_OK) {
      {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->dropped = true;
      }
      m_shared->arrived.notify_one();
    }
    return result;
  }

 private:
  CORBA::Object_ptr orbObject(const std::string& ior) { return m_orb->string_to_object(ior.c_str()); }

  // Hands the profile on to the port after this one, as every port of a
  // connection does.
  RTC::ReturnCode_t forward(RTC::ConnectorProfile& cp) {
    RTC::PortService_var self;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      self = m_self;
    }
    // Writing i + 1 < length avoids underflow on an empty list and guarantees a next port. For
    // Output the list is {self, target}, so i = 0 matches and the target is called. For Input it
    // is {target, self}; self is last, nothing matches, and the result is RTC_OK.
    for (CORBA::ULong i = 0; i + 1 < cp.ports.length(); ++i) {
      if (self->_is_equivalent(cp.ports[i])) {
        RTC::PortService_var next = RTC::PortService::_duplicate(cp.ports[i + 1]);
        try {
          return next->notify_connect(cp);
        } catch (const CORBA::Exception&) {
          // Turned into a return code so that the caller up the chain gets an answer and
          // notify_connect can still finish its bookkeeping.
          return RTC::BAD_PARAMETER;
        }
      }
    }
    return RTC::RTC_OK;
  }

  // Tells the port after this one that the connection ends, as every port
  // of a connection does; what it answers.
  RTC::ReturnCode_t forwardDisconnect(const RTC::ConnectorProfile& cp) {
    RTC::PortService_var self;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      self = m_self;
    }
    for (CORBA::ULong i = 0; i + 1 < cp.ports.length(); ++i) {
      if (self->_is_equivalent(cp.ports[i])) {
        RTC::PortService_var next = RTC::PortService::_duplicate(cp.ports[i + 1]);
        try {
          return next->notify_disconnect(cp.connector_id);
        } catch (const CORBA::Exception&) {
          return RTC::RTC_ERROR;
        }
      }
    }
    return RTC::RTC_OK;
  }

  RTC::ReturnCode_t forget(const char* id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return forgetLocked(id);
  }
  // The caller holds m_mutex. This is separate from forget so that disconnect_all can read
  // m_stored and clear it under one lock.
  RTC::ReturnCode_t forgetLocked(const char* id) {
    if (m_stored.empty() || m_stored != id) {
      return RTC::BAD_PARAMETER;
    }
    m_stored.clear();
    m_profile = RTC::ConnectorProfile();
    return RTC::RTC_OK;
  }

  std::shared_ptr<PrivatePort::Shared> m_shared;
  PrivatePort::Role m_role;
  std::string m_dataType;
  // Stringified reference of the InputServant; empty for Output.
  std::string m_inputIor;
  CORBA::ORB_var m_orb;
  RTC::PortService_var m_self;
  // Guards m_self, m_profile and m_stored; the members above are set in the constructor and not
  // changed afterwards.
  std::mutex m_mutex;
  RTC::ConnectorProfile m_profile;
  // Id of the connection described by m_profile, empty when there is none.
  std::string m_stored;
};

PortableServer::POA_var rootPoa(CORBA::ORB_ptr orb) {
  CORBA::Object_var object = orb->resolve_initial_references("RootPOA");
  PortableServer::POA_var poa = PortableServer::POA::_narrow(object.in());
  PortableServer::POAManager_var manager = poa->the_POAManager();
  // A POA manager starts out holding requests; until it is activated, calls to the servants would
  // wait.
  manager->activate();
  return poa;
}

// The servant activated on poa, owned by it from here on.
PortableServer::ObjectId* activate(PortableServer::POA_ptr poa, PortableServer::ServantBase* servant) {
  PortableServer::ObjectId_var id = poa->activate_object(servant);
  // Gives up the reference from new. The POA holds its own, so the servant stays alive and the
  // constructor may go on using its pointer.
  servant->_remove_ref();
  return id._retn();
}

}  // namespace

PrivatePort::PrivatePort(Remote& remote, const PortHandle& target, Role role)
    : m_remote(remote), m_target(target), m_shared(std::make_shared<Shared>()) {
  const std::string& label = target.facts.label;
  // The private port needs its opposite: an Input reads from a DataOutPort, an Output writes to a
  // DataInPort. This is checked before any servant is created.
  const std::string wanted = role == Role::Input ? "DataOutPort" : "DataInPort";
  if (target.facts.portType != wanted) {
    throw Failure(label + ": is a " +
                  (target.facts.portType.empty() ? "port of no known kind" : target.facts.portType) +
                  (role == Role::Input ? "; print reads an output port (DataOutPort)"
                                       : "; inject writes to an input port (DataInPort)"));
  }
  RTC::PortService_var self;
  remote.guarded("rtctl's own port", [&] {
    PortableServer::POA_var poa = rootPoa(remote.orb());
    std::string input;
    if (role == Role::Input) {
      // The input servant comes first because PortServant needs its stringified reference when
      // constructed.
      PortableServer::ObjectId_var id = activate(poa.in(), new InputServant(m_shared));
      CORBA::Object_var object = poa->id_to_reference(id.in());
      CORBA::String_var ior = remote.orb()->object_to_string(object.in());
      input = ior.in();
    }
    auto* servant = new PortServant(m_shared, role, target.facts.dataType, input, remote.orb());
    PortableServer::ObjectId_var id = activate(poa.in(), servant);
    CORBA::Object_var object = poa->id_to_reference(id.in());
    self = RTC::PortService::_narrow(object.in());
    servant->setSelf(self.in());
  });

  RTC::ConnectorProfile cp;
  cp.name = role == Role::Input ? "rtctl_print" : "rtctl_inject";
  cp.connector_id = "";
  cp.ports.length(2);
  // The output port takes place 0 in both roles: {target, self} when printing, {self, target} when
  // injecting. notify_connect relies on this order to find the component's input after forwarding.
  cp.ports[role == Role::Input ? 0 : 1] = RTC::PortService::_duplicate(target.port.in());
  cp.ports[role == Role::Input ? 1 : 0] = RTC::PortService::_duplicate(self.in());
  addString(cp.properties, "dataport.interface_type", "corba_cdr");
  addString(cp.properties, "dataport.dataflow_type", "push");
  addString(cp.properties, "dataport.subscription_type", "flush");
  addString(cp.properties, "dataport.data_type", target.facts.dataType);
  addString(cp.properties, "dataport.serializer.cdr.endian", "little");
  // notify_connect can arrive on an ORB thread before this call returns, so no lock may be held
  // here.
  const RTC::ReturnCode_t rc = remote.guarded(label, [&] { return target.port->connect(cp); });
  m_id = cp.connector_id.in();
  if (rc != RTC::RTC_OK) {
    throw Failure(label + ": refused the connection (" + codeName(rc) + ")");
  }
  // From here on the destructor disconnects, unless close was called first.
  m_open = true;
}

PrivatePort::~PrivatePort() {
  if (m_open) {
    // The text that close returns is dropped, as a destructor has nobody to give it to.
    close();
  }
}

bool PrivatePort::next(Octets& value, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(m_shared->mutex);
  // The predicate covers spurious wake-ups and returns at once when a value is already queued. On
  // a timeout value is left untouched.
  if (!m_shared->arrived.wait_for(lock, wait, [&] { return !m_shared->values.empty(); })) {
    return false;
  }
  value = std::move(m_shared->values.front());
  m_shared->values.pop_front();
  return true;
}

bool PrivatePort::droppedByPeer() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  // Values still queued hide the drop, so a caller that keeps calling next sees the last ones
  // before it learns of the end.
  return m_shared->dropped && m_shared->values.empty();
}

OpenRTM::PortStatus PrivatePort::put(const Octets& value) {
  OpenRTM::InPortCdr_var input;
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // The reference is copied so that the remote call below runs without the lock.
    input = m_shared->peerInput;
  }
  if (CORBA::is_nil(input.in())) {
    throw Failure(m_target.facts.label + ": gave no input object to put values to");
  }
  OpenRTM::CdrData data(static_cast<CORBA::ULong>(value.size()));
  data.length(static_cast<CORBA::ULong>(value.size()));
  std::copy(value.begin(), value.end(), data.get_buffer());
  return m_remote.guarded(m_target.facts.label, [&] { return input->put(data); });
}

std::string PrivatePort::close() {
  // Cleared before the attempt, so the destructor does not repeat one that failed.
  m_open = false;
  try {
    const RTC::ReturnCode_t rc = m_target.port->disconnect(m_id.c_str());
    // BAD_PARAMETER counts as done: the port no longer knows the id, for instance because the
    // component's side ended the connection first.
    return rc == RTC::RTC_OK || rc == RTC::BAD_PARAMETER ? "" : codeName(rc);
  } catch (const CORBA::SystemException& error) {
    return describe(error, m_remote.bound());
  }
}

}  // namespace rtctl
