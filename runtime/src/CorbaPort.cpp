#include <rtm/CorbaPort.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <rtm/RTObject.h>

#include "CallbackGuard.h"
#include "Hooks.h"
#include "Log.h"
#include "Rebinder.h"

namespace RTC {
namespace {

using detail::Binding;
using detail::CallbackGuard;
using detail::Rebinder;

// "<instance>.<port>" for a port some component owns, else the port's name.
std::string portLabel(const PortBase& port) {
  RTObject_impl* owner = port.getOwner();
  if (owner == nullptr) {
    return port.getName();
  }
  return std::string(owner->getInstanceName()) + "." + port.getName();
}

// A provider's object id is fixed at registration (Hooks::reserveObject), so
// the reference handed to consumers designates the same object across every
// activation of the servant.
struct ProviderEntry {
  std::string instance_name;
  std::string type_name;
  PortableServer::ServantBase* servant;
  CORBA::Object_var ref;
  bool active;
};

// bound_by is the peer port whose provider the consumer holds through a
// connection; null while unbound or bound by bindConsumer. binding is set
// while a configuration key keeps the consumer bound.
struct ConsumerEntry {
  std::string instance_name;
  std::string type_name;
  CorbaConsumerBase* consumer;
  CorbaPort* bound_by;
  CorbaConsumerBase::Narrower narrow;
  std::shared_ptr<Binding> binding;
};

}  // namespace

struct CorbaPort::Impl {
  mutable std::mutex mutex;
  std::vector<InterfaceInfo> order;
  std::vector<ProviderEntry> providers;
  std::vector<ConsumerEntry> consumers;
  std::vector<CorbaPort*> peers;
  // The network the providers were registered with.
  std::shared_ptr<detail::Hooks> network;

  ProviderEntry* findProvider(const std::string& instance, const std::string& type) {
    for (ProviderEntry& p : providers) {
      if (p.instance_name == instance && p.type_name == type) {
        return &p;
      }
    }
    return nullptr;
  }

  ConsumerEntry* findConsumer(const std::string& instance) {
    for (ConsumerEntry& c : consumers) {
      if (c.instance_name == instance) {
        return &c;
      }
    }
    return nullptr;
  }

  bool connectedTo(const CorbaPort* peer) const {
    return std::find(peers.begin(), peers.end(), peer) != peers.end();
  }

  // Returns false, with a line on standard error, when the POA refuses.
  bool activate(ProviderEntry& p, const std::string& label) {
    if (p.active) {
      return true;
    }
    try {
      network->activate(p.ref.in(), p.servant);
      p.active = true;
      return true;
    } catch (const PortableServer::POA::ServantAlreadyActive&) {
      std::cerr << "cannot activate provider '" << p.instance_name << "' of port '" << label
                << "': its servant is active under another object id" << std::endl;
    } catch (const CORBA::Exception& e) {
      std::cerr << "cannot activate provider '" << p.instance_name << "' of port '" << label
                << "': " << e._name() << std::endl;
    }
    return false;
  }

  void deactivate(ProviderEntry& p) {
    if (!p.active) {
      return;
    }
    p.active = false;
    try {
      network->deactivate(p.ref.in());
    } catch (const CORBA::Exception&) {
      // The POA is already gone (ORB shut down): nothing is reachable anyway.
    }
  }

  // Binds every consumer here to the provider of the same instance and type
  // name on peer. A consumer whose interface the provider's object does not
  // have stays as it is.
  void bindFrom(CorbaPort& peer, Impl& peer_impl, const std::string& label) {
    for (ConsumerEntry& c : consumers) {
      ProviderEntry* p = peer_impl.findProvider(c.instance_name, c.type_name);
      if (p == nullptr) {
        continue;
      }
      std::string refusal;
      try {
        if (c.consumer->setObject(p->ref.in())) {
          c.bound_by = &peer;
        } else {
          refusal = "the provider's object has another interface";
        }
      } catch (const CORBA::SystemException& e) {
        // A servant that does not tell its type is asked, and may be inactive.
        refusal = std::string("narrowing raised ") + e._name();
      }
      if (!refusal.empty()) {
        detail::log(detail::LogLevel::Warn, "consumer " + c.instance_name + " of " + label +
                                                " not bound to " + portLabel(peer) + ": " +
                                                refusal);
      }
    }
  }

  void unbindFrom(const CorbaPort* peer) {
    for (ConsumerEntry& c : consumers) {
      if (c.bound_by == peer) {
        c.consumer->releaseObject();
        c.bound_by = nullptr;
      }
    }
  }

  // The port leaves the network: its providers are deactivated and its kept
  // bindings dropped.
  void withdraw() {
    for (ProviderEntry& p : providers) {
      deactivate(p);
    }
    for (ConsumerEntry& c : consumers) {
      if (c.binding) {
        Rebinder::instance().retire(*c.binding);
      }
    }
  }

  bool hasProviderFor(const Impl& other) const {
    for (const ConsumerEntry& c : other.consumers) {
      for (const ProviderEntry& p : providers) {
        if (p.instance_name == c.instance_name && p.type_name == c.type_name) {
          return true;
        }
      }
    }
    return false;
  }
};

CorbaPort::CorbaPort(const char* name) : PortBase(name), m_impl(new Impl) {}

// The port's own consumers are left alone: a component usually declares its
// consumers after its port, so they are gone by now. The peers' consumers
// bound to this port's providers are cleared.
CorbaPort::~CorbaPort() {
  std::vector<CorbaPort*> peers;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    peers = m_impl->peers;
  }
  for (CorbaPort* other : peers) {
    CallbackGuard serial(other);
    std::scoped_lock lock(m_impl->mutex, other->m_impl->mutex);
    other->m_impl->unbindFrom(this);
    other->m_impl->peers.erase(
        std::find(other->m_impl->peers.begin(), other->m_impl->peers.end(), this));
  }
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->withdraw();
}

bool CorbaPort::registerServant(const char* instance_name, const char* type_name,
                                PortableServer::ServantBase& servant) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  for (const ProviderEntry& p : m_impl->providers) {
    if (p.instance_name == instance_name) {
      return false;
    }
  }
  if (!m_impl->network) {
    m_impl->network = detail::network();
  }
  if (!m_impl->network) {
    std::cerr << "cannot register provider '" << instance_name << "' of port '"
              << portLabel(*this) << "': the manager has no ORB" << std::endl;
    return false;
  }
  try {
    ProviderEntry entry{instance_name, type_name, &servant, nullptr, false};
    entry.ref = m_impl->network->reserveObject(servant._mostDerivedRepoId());
    m_impl->providers.push_back(std::move(entry));
  } catch (const CORBA::Exception& e) {
    std::cerr << "cannot register provider '" << instance_name << "' of port '"
              << portLabel(*this) << "': " << e._name() << std::endl;
    return false;
  }
  m_impl->order.push_back(InterfaceInfo{instance_name, type_name, true});
  return true;
}

bool CorbaPort::registerConsumer(const char* instance_name, const char* type_name,
                                 CorbaConsumerBase& consumer) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  if (m_impl->findConsumer(instance_name) != nullptr) {
    return false;
  }
  m_impl->consumers.push_back(
      ConsumerEntry{instance_name, type_name, &consumer, nullptr, consumer.narrower(), nullptr});
  m_impl->order.push_back(InterfaceInfo{instance_name, type_name, false});
  return true;
}

std::vector<CorbaPort::InterfaceInfo> CorbaPort::interfaces() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->order;
}

bool CorbaPort::bindConsumer(const char* instance_name, CORBA::Object_ptr obj) {
  CorbaConsumerBase::Narrower narrow = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    ConsumerEntry* c = m_impl->findConsumer(instance_name);
    if (c == nullptr) {
      return false;
    }
    narrow = c->narrow;
  }
  if (CORBA::is_nil(obj)) {
    return false;
  }
  // Narrowing may call the object (a reference without a type, or of a type
  // this process has no stub for), so it runs before the owner's callbacks
  // are held off; setObject then narrows without a call.
  CORBA::Object_var narrowed = narrow(obj);
  if (CORBA::is_nil(narrowed.in())) {
    return false;
  }
  CallbackGuard serial(this);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  ConsumerEntry* c = m_impl->findConsumer(instance_name);
  bool bound = c->consumer->setObject(narrowed.in());
  if (bound) {
    c->bound_by = nullptr;
  }
  return bound;
}

void CorbaPort::unbindConsumer(const char* instance_name) {
  CallbackGuard serial(this);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  ConsumerEntry* c = m_impl->findConsumer(instance_name);
  if (c != nullptr) {
    c->consumer->releaseObject();
    c->bound_by = nullptr;
  }
}

bool CorbaPort::keepConsumerBound(const char* instance_name, const std::string& key,
                                  const std::string& ref) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  ConsumerEntry* c = m_impl->findConsumer(instance_name);
  std::shared_ptr<detail::Hooks> network = detail::network();
  if (c == nullptr || c->binding || !network) {
    return false;
  }
  c->binding = std::make_shared<Binding>();
  c->binding->key = key;
  c->binding->ref = ref;
  c->binding->narrow = c->narrow;
  c->binding->held = CORBA::Object::_duplicate(c->consumer->getObject());
  Rebinder::instance().keep(c->binding, std::move(network));
  return true;
}

void CorbaPort::applyPendingBindings() {
  if (!Rebinder::instance().anyPending()) {
    return;
  }
  // Another context may be running a callback of the same component.
  CallbackGuard serial(this);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  for (ConsumerEntry& c : m_impl->consumers) {
    if (!c.binding) {
      continue;
    }
    CORBA::Object_var obj = Rebinder::instance().takePending(*c.binding);
    if (CORBA::is_nil(obj.in())) {
      continue;
    }
    // Narrowed already: setObject makes no call.
    bool bound = false;
    try {
      bound = c.consumer->setObject(obj.in());
    } catch (const CORBA::SystemException&) {
    }
    if (!bound) {
      Rebinder::instance().refused(*c.binding);
      continue;
    }
    c.bound_by = nullptr;
  }
}

CORBA::Object_ptr CorbaPort::providerReference(const char* instance_name) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  for (const ProviderEntry& p : m_impl->providers) {
    if (p.instance_name == instance_name) {
      return CORBA::Object::_duplicate(p.ref.in());
    }
  }
  return CORBA::Object::_nil();
}

PortKind CorbaPort::kind() const { return PortKind::Service; }

// connectPorts writes the line on standard error; the reason goes to the
// runtime's log.
bool CorbaPort::connectTo(PortBase& peer, const coil::Properties&) {
  auto refuse = [this, &peer](const char* reason) {
    detail::log(detail::LogLevel::Warn, "cannot connect " + portLabel(*this) + " with " +
                                            portLabel(peer) + ": " + reason);
    return false;
  };
  CorbaPort* other = dynamic_cast<CorbaPort*>(&peer);
  if (other == nullptr) {
    return refuse("not a service port");
  }
  if (other == this) {
    return refuse("the same port");
  }
  CallbackGuard serial(this, other);
  std::scoped_lock lock(m_impl->mutex, other->m_impl->mutex);
  if (m_impl->connectedTo(other)) {
    return refuse("connected already");
  }
  if (!m_impl->hasProviderFor(*other->m_impl) && !other->m_impl->hasProviderFor(*m_impl)) {
    return refuse("no consumer matches a provider by instance and type name");
  }
  // A port that no component owns has no execution context to activate its
  // providers; they become reachable with their first connection.
  for (auto [port, impl] : {std::pair<CorbaPort*, Impl*>{this, m_impl.get()},
                            std::pair<CorbaPort*, Impl*>{other, other->m_impl.get()}}) {
    if (port->getOwner() == nullptr) {
      for (ProviderEntry& p : impl->providers) {
        impl->activate(p, portLabel(*port));
      }
    }
  }
  m_impl->bindFrom(*other, *other->m_impl, portLabel(*this));
  other->m_impl->bindFrom(*this, *m_impl, portLabel(*other));
  m_impl->peers.push_back(other);
  other->m_impl->peers.push_back(this);
  return true;
}

bool CorbaPort::disconnectFrom(PortBase& peer) {
  CorbaPort* other = dynamic_cast<CorbaPort*>(&peer);
  if (other == nullptr || other == this) {
    return false;
  }
  CallbackGuard serial(this, other);
  std::scoped_lock lock(m_impl->mutex, other->m_impl->mutex);
  if (!m_impl->connectedTo(other)) {
    return false;
  }
  m_impl->unbindFrom(other);
  other->m_impl->unbindFrom(this);
  m_impl->peers.erase(std::find(m_impl->peers.begin(), m_impl->peers.end(), other));
  other->m_impl->peers.erase(
      std::find(other->m_impl->peers.begin(), other->m_impl->peers.end(), this));
  return true;
}

void CorbaPort::activateInterfaces() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  for (ProviderEntry& p : m_impl->providers) {
    m_impl->activate(p, portLabel(*this));
  }
}

void CorbaPort::deactivateInterfaces() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->withdraw();
}

}  // namespace RTC
