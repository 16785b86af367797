// What the connection ends of the data transports share: the ports an end
// is joined to, the receiving or sending end it gives them, the CORBA object
// it serves, and the peer's object looked up in the connector's entries.
#ifndef RTM_BUNDLED_CORBA_SERVEDLINK_H
#define RTM_BUNDLED_CORBA_SERVEDLINK_H

#include <memory>
#include <string>

#include <rtm/detail/CdrTransport.h>

#include "Hooks.h"
#include "Transport.h"
#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {

// One connection end: an InPort's receiving end, joined on attach(), or an
// OutPort's sending end, and the object the end serves, if any. An end's
// destructor calls detachPorts() and then deactivateServed(), with whatever
// it undoes of its own in between.
class ServedLink : public DataLink {
 public:
  explicit ServedLink(Hooks& network) : m_network(network) {}

  void attach() override;

  Hooks& m_network;
  InPortBase* m_in = nullptr;
  OutPortBase* m_out = nullptr;
  std::shared_ptr<ConnectorBase> m_inbound;
  std::shared_ptr<CdrSender> m_sender;
  bool m_attached = false;
  // The served object's reference, while it is active.
  CORBA::Object_var m_served;

 protected:
  // Takes the receiving end from the InPort and the sending end from the
  // OutPort.
  void detachPorts();
  // Deactivates the served object; what names it in the line of a failure.
  void deactivateServed(const char* what);
};

// The peer's object of interface T from the connector's entries: the IOR
// string under ior_key first, then the object reference under ref_key
// (none when ref_key is empty). Nil when neither names an object of T.
template <class T>
typename T::_ptr_type peerReference(Hooks& network, const ConnectorProfile& cp,
                                    const std::string& ior_key, const std::string& ref_key) {
  std::string ior = findString(cp.properties, ior_key);
  if (!ior.empty()) {
    try {
      CORBA::Object_var obj = network.resolve(ior);
      typename T::_var_type peer = T::_narrow(obj.in());
      if (!CORBA::is_nil(peer.in())) {
        return peer._retn();
      }
    } catch (const CORBA::Exception&) {
    }
  }
  for (CORBA::ULong i = 0; !ref_key.empty() && i < cp.properties.length(); ++i) {
    if (std::string(cp.properties[i].name) != ref_key) {
      continue;
    }
    CORBA::Object_var obj;
    try {
      if (cp.properties[i].value >>= CORBA::Any::to_object(obj.out())) {
        typename T::_var_type peer = T::_narrow(obj.in());
        if (!CORBA::is_nil(peer.in())) {
          return peer._retn();
        }
      }
    } catch (const CORBA::Exception&) {
    }
  }
  return T::_nil();
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC

#endif
