// Data connections with ports of other processes over corba_cdr, push: the
// InPort serves an OpenRTM::InPortCdr object per connection and publishes
// its reference; the OutPort subscribes to it and puts each written value's
// CDR octets there. A put that raises (dead peer, hung peer past the call
// bound, refused message) drops that connection with one line on standard
// error, on the adapter's thread, so the writer never waits for it.
#ifndef RTM_BUNDLED_CORBA_DATATRANSPORT_H
#define RTM_BUNDLED_CORBA_DATATRANSPORT_H

#include <functional>
#include <memory>
#include <string>

#include <coil/Properties.h>
#include <rtm/RTC.h>

namespace RTC {

class InPortBase;
class OutPortBase;

namespace detail {

class CdrSender;
class ConnectorBase;

namespace corba {

class Adapter;

// One connection end; removing it ends the connection on this side.
class DataLink {
 public:
  ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  // The InPort's part of publishing: a buffer with the policy of props
  // (the connection's properties as the InPort sees them), its InPortCdr
  // object, and that object's reference appended to cp's properties as
  // dataport.corba_cdr.inport_ior and dataport.corba_cdr.inport_ref. Null,
  // with rc set, when the port's type has no CDR encoding or the object
  // cannot be made.
  static std::unique_ptr<DataLink> publishInbound(Adapter& adapter, InPortBase& in,
                                                  const coil::Properties& props,
                                                  ConnectorProfile& cp, ReturnCode_t& rc);
  // The OutPort's part of subscribing: the peer's InPortCdr object from
  // cp's inport_ior entry, else its inport_ref entry. lost runs (once, on
  // the adapter's thread) after a put raised. Null, with rc BAD_PARAMETER,
  // when neither entry gives an InPortCdr.
  static std::unique_ptr<DataLink> subscribeOutbound(Adapter& adapter, OutPortBase& out,
                                                     const std::string& label,
                                                     const ConnectorProfile& cp,
                                                     std::function<void()> lost,
                                                     ReturnCode_t& rc);
  // Joins the published buffer to its InPort; the InPort reads from it from
  // now on.
  void attach();

 private:
  DataLink() = default;

  Adapter* m_adapter = nullptr;
  InPortBase* m_in = nullptr;
  OutPortBase* m_out = nullptr;
  std::shared_ptr<ConnectorBase> m_inbound;
  std::shared_ptr<CdrSender> m_sender;
  bool m_attached = false;
  // The InPortCdr servant's id, while it is active.
  PortableServer::ObjectId_var m_oid;
  bool m_served = false;
};

}  // namespace corba
}  // namespace detail
}  // namespace RTC

#endif
