// The seam between the core and the network layer: what the core needs from
// the network (its components, contexts and ports as objects, names in the
// naming service, references, data transports), as an interface the network
// layer implements. The core includes this header only, never the layer
// behind it (runtime/src/corba/) nor the naming service's header; the manager
// (runtime/src/manager/) is the only part of the core that starts, drives and
// stops the network, at the points named below.
#ifndef RTM_BUNDLED_HOOKS_H
#define RTM_BUNDLED_HOOKS_H

#include <memory>
#include <string>

#include <coil/Properties.h>
#include <rtm/RTC.h>

namespace RTC {

class ExecutionContextBase;
class Manager;
class PortBase;
class RTObject_impl;

namespace detail {

class DataTransport;

class Hooks {
 public:
  virtual ~Hooks() = default;

  // The manager's calls, in the order of a component's life.
  // A new component with its owned context, before onInitialize: both become
  // objects, so that getObjRef works in onInitialize.
  virtual void componentCreated(RTObject_impl* comp) = 0;
  // After a successful onInitialize: the component's names are published.
  virtual void componentInitialized(RTObject_impl* comp) = 0;
  // Before a component is finalised and deleted: its names are withdrawn,
  // its objects deactivated, and calls still running in them waited for
  // (bounded).
  virtual void componentRetiring(RTObject_impl* comp) = 0;
  // Connects a and b through RTC::PortService::connect on a's object, so
  // that the connection is listed in both ports' connector profiles as one
  // made by a tool is. props are a preconnect entry's options ("dataport."
  // is added to data ports' keys; push, corba_cdr and flush unless given).
  // False when either port is no object; the caller connects them itself.
  virtual bool connectThroughObjects(PortBase& a, PortBase& b, const coil::Properties& props) = 0;
  // Binds ref under the name of a corbaname: URL (corbaname::host:port[/key]
  // #a/b), creating the contexts on the way. Returns "" when done, else why
  // not (a message quoting the URL).
  virtual std::string publishName(const std::string& url, CORBA::Object_ptr ref) = 0;
  // At the start of the manager's shutdown: no exit request or naming update
  // runs any more afterwards.
  virtual void shutdownStarting() = 0;
  // Before the ORB is destroyed: the components' objects and names are
  // forgotten. The calls below still reach the (then destroyed) ORB, which
  // raises.
  virtual void stop() = 0;

  // Servants of the core's own objects (a service port's providers, a data
  // connection's receiving end). These raise the ORB's exceptions.
  // A reference whose object id stays the same across every activation.
  virtual CORBA::Object_ptr reserveObject(const char* repository_id) = 0;
  // Serves ref (from reserveObject) by servant.
  virtual void activate(CORBA::Object_ptr ref, PortableServer::ServantBase* servant) = 0;
  // Serves servant under a new object id and returns its reference.
  virtual CORBA::Object_ptr activate(PortableServer::ServantBase* servant) = 0;
  virtual void deactivate(CORBA::Object_ptr ref) = 0;

  // The object an object-reference string (IOR:, corbaloc:, corbaname:)
  // designates; raises what the ORB raises.
  virtual CORBA::Object_ptr resolve(const std::string& ref) = 0;
  // The IOR string of ref.
  virtual std::string referenceString(CORBA::Object_ptr ref) = 0;

  // The transport serving a data connection's dataport.interface_type with
  // another process; null when none does.
  virtual DataTransport* transport(const std::string& interface_type) = 0;

  // What a component, its own servant (RTObject_impl), answers through its
  // objects. New references to comp's ports, in registration order; empty
  // for a component that is no object (get_ports).
  virtual PortServiceList* portReferences(RTObject_impl* comp) = 0;
  // A new reference to comp's configuration object; nil for a component
  // that is no object (get_configuration).
  virtual SDOPackage::Configuration_ptr configurationReference(RTObject_impl* comp) = 0;
  // Asks for comp to be deleted, on a thread of the network's (exit); false
  // when it is being deleted already or is no object.
  virtual bool requestExit(RTObject_impl* comp) = 0;
  // The context of this process behind ref (attach_context); null for any
  // other reference.
  virtual ExecutionContextBase* localContext(CORBA::Object_ptr ref) = 0;
};

// Makes the network of a manager whose ORB and root POA have started; null
// when they have not.
using NetworkFactory = std::shared_ptr<Hooks> (*)(Manager& manager);

// Registers the network's factory (the last one registered counts).
void registerNetwork(NetworkFactory factory);
// Registers the network and its transports: defined where the layers are
// joined into the runtime library (src/Library.cpp), neither in the core nor
// in a layer. Manager::init calls it first; it registers once.
void joinLayers();
// Manager::init: makes the network of manager with the registered factory;
// it is the live one until stopNetwork. Null without a factory or an ORB.
std::shared_ptr<Hooks> startNetwork(Manager& manager);
// The manager's shutdown: stops the live network (Hooks::stop) and lets go
// of it.
void stopNetwork();
// The live network; null while no manager runs or its ORB did not start.
std::shared_ptr<Hooks> liveNetwork();
// The live network, after starting the default manager when none runs
// (what a service port registered before any manager needs).
std::shared_ptr<Hooks> network();

}  // namespace detail
}  // namespace RTC

#endif
