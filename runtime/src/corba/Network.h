// The network layer's side of the seam (Hooks.h): the ORB and root POA of
// the manager, the object adapter, the naming service and the transports.
#ifndef RTM_BUNDLED_CORBA_NETWORK_H
#define RTM_BUNDLED_CORBA_NETWORK_H

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Hooks.h"
#include "Transport.h"

namespace RTC {
namespace detail {
namespace corba {

class Adapter;
class Naming;

class Network : public Hooks {
 public:
  // manager's ORB and root POA exist.
  explicit Network(Manager& manager);
  ~Network() override;

  void componentCreated(RTObject_impl* comp) override;
  void componentInitialized(RTObject_impl* comp) override;
  void componentRetiring(RTObject_impl* comp) override;
  bool connectThroughObjects(PortBase& a, PortBase& b, const coil::Properties& props) override;
  std::string publishName(const std::string& url, CORBA::Object_ptr ref) override;
  void shutdownStarting() override;
  void stop() override;

  CORBA::Object_ptr reserveObject(const char* repository_id) override;
  void activate(CORBA::Object_ptr ref, PortableServer::ServantBase* servant) override;
  CORBA::Object_ptr activate(PortableServer::ServantBase* servant) override;
  void deactivate(CORBA::Object_ptr ref) override;
  CORBA::Object_ptr resolve(const std::string& ref) override;
  std::string referenceString(CORBA::Object_ptr ref) override;
  DataTransport* transport(const std::string& interface_type) override;
  PortServiceList* portReferences(RTObject_impl* comp) override;
  SDOPackage::Configuration_ptr configurationReference(RTObject_impl* comp) override;
  bool requestExit(RTObject_impl* comp) override;
  ExecutionContextBase* localContext(CORBA::Object_ptr ref) override;

 private:
  // The adapter and the naming service while not stopped.
  std::shared_ptr<Adapter> adapter();
  std::shared_ptr<Naming> naming();

  CORBA::ORB_var m_orb;
  PortableServer::POA_var m_poa;
  std::map<std::string, std::unique_ptr<DataTransport> > m_transports;
  std::mutex m_mutex;  // guards the two below
  std::shared_ptr<Adapter> m_adapter;
  std::shared_ptr<Naming> m_naming;
};

// The factory registered for the seam (Library.cpp): null when manager's
// ORB has no root POA.
std::shared_ptr<Hooks> makeNetwork(Manager& manager);

}  // namespace corba
}  // namespace detail
}  // namespace RTC

#endif
