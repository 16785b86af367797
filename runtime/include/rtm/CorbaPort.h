// A service port: provided interfaces (servants) and required interfaces
// (consumers), each registered under an instance name and a type name.
//
// Connecting two service ports binds every consumer on either side to the
// provider on the other side with the same instance name and type name,
// through the provider's object reference; disconnecting them clears those
// consumers to nil. The system configuration may also bind a consumer to an
// object-reference string (bindConsumer).
//
// A provider's servant is reachable only while the component owning the port
// is ACTIVE: its execution context activates the servant on the manager's POA
// when the component enters ACTIVE and deactivates it when the component
// leaves ACTIVE, so calls in between raise OBJECT_NOT_EXIST. The object id
// stays the same, so a reference handed out once works again after the next
// activation. A provider on a port that no component owns is activated when
// the port is first connected.
#ifndef RTM_CORBAPORT_H
#define RTM_CORBAPORT_H

#include <memory>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

#include <rtm/CorbaConsumer.h>
#include <rtm/PortBase.h>

namespace RTC {

class CorbaPort : public PortBase {
 public:
  struct InterfaceInfo {
    std::string instance_name;
    std::string type_name;
    bool provided;
  };

  explicit CorbaPort(const char* name);
  ~CorbaPort() override;
  CorbaPort(const CorbaPort&) = delete;
  CorbaPort& operator=(const CorbaPort&) = delete;

  // Registers a servant as the provider of instance_name. The servant stays
  // owned by the caller and must outlive the port while it is active (its
  // owner ACTIVE, or the port standing alone and connected). Refuses when
  // instance_name is already registered on this port.
  // A template over the servant's class: omniORB's RefCountServantBase is an
  // empty marker from which the servant cannot be reached, so the servant is
  // taken as the PortableServer::ServantBase it derives from.
  template <class Servant>
  bool registerProvider(const char* instance_name, const char* type_name,
                        Servant& provider) {
    PortableServer::ServantBase& servant = provider;
    return registerServant(instance_name, type_name, servant);
  }

  // Registers a consumer for instance_name. The consumer stays owned by the
  // caller; the port's destructor does not touch it, so it may be destroyed
  // before the port. Refuses when instance_name is already registered on this
  // port.
  bool registerConsumer(const char* instance_name, const char* type_name,
                        CorbaConsumerBase& consumer);

  // Returns the registered interfaces in registration order.
  std::vector<InterfaceInfo> interfaces() const;

  // Binds the consumer registered as instance_name to obj (narrowed by the
  // consumer). Refuses when no consumer has that instance name or obj is nil
  // or of another type; the consumer then keeps what it held. Narrowing asks
  // the object itself when its reference does not tell the type (corbaloc:);
  // a system exception from that call reaches the caller.
  bool bindConsumer(const char* instance_name, CORBA::Object_ptr obj);
  // Clears the consumer registered as instance_name to nil.
  void unbindConsumer(const char* instance_name);
  // Keeps the consumer registered as instance_name bound to ref, a
  // corbaname: or corbaloc: string that the configuration key key gives:
  // while the consumer is nil, and whenever a call through its reference
  // fails as if the object had gone (TRANSIENT, COMM_FAILURE, TIMEOUT,
  // OBJECT_NOT_EXIST), ref is resolved again on a thread of the runtime, at
  // most once a second. A reference to another object than the one held is
  // handed to the consumer between two callbacks of its component
  // (applyPendingBindings), with one line on standard error. False when
  // there is no such consumer or it is kept already.
  bool keepConsumerBound(const char* instance_name, const std::string& key,
                         const std::string& ref);
  // Hands references resolved since to their consumers. The execution
  // context calls it before each callback of the owning component, so a
  // consumer changes only between two callbacks.
  void applyPendingBindings();
  // Returns a new reference (the caller releases it) to the provider
  // registered as instance_name, whether its servant is active or not; nil
  // when there is none.
  CORBA::Object_ptr providerReference(const char* instance_name) const;

  PortKind kind() const override;
  bool connectTo(PortBase& peer, const coil::Properties& props) override;
  bool disconnectFrom(PortBase& peer) override;
  void activateInterfaces() override;
  void deactivateInterfaces() override;

 private:
  struct Impl;

  bool registerServant(const char* instance_name, const char* type_name,
                       PortableServer::ServantBase& servant);

  std::unique_ptr<Impl> m_impl;
};

}  // namespace RTC

#endif
