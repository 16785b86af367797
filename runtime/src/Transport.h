// How a data connection crosses to another process: a transport per
// dataport.interface_type value. The network layer's port code picks the
// transport by that value and knows no transport itself; corba_cdr
// (runtime/src/corba/DataTransport.cpp) is the first. A transport of its own
// folder and library registers its factory as corba_cdr's does.
#ifndef RTM_BUNDLED_TRANSPORT_H
#define RTM_BUNDLED_TRANSPORT_H

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <coil/Properties.h>
#include <rtm/RTC.h>

namespace RTC {

class InPortBase;
class OutPortBase;

namespace detail {

class Hooks;

// One connection end; destroying it ends the connection on this side.
class DataLink {
 public:
  virtual ~DataLink() = default;
  // Joins the published receiving end to its InPort; the InPort reads from
  // it from now on. Nothing for a sending end.
  virtual void attach() = 0;
};

class DataTransport {
 public:
  virtual ~DataTransport() = default;

  // The InPort's part of publishing: a receiving end with the buffer policy
  // of props (the connection's properties as the InPort sees them), whose
  // whereabouts are appended to cp's properties for the peer. Null, with rc
  // set, when the port's type has no encoding or the end cannot be made.
  virtual std::unique_ptr<DataLink> publishInbound(InPortBase& in, const coil::Properties& props,
                                                   ConnectorProfile& cp, ReturnCode_t& rc) = 0;
  // The OutPort's part of subscribing: a sending end to the receiving end
  // cp's properties name. lost runs once, on the writer's thread, after a
  // send failed for good (the caller moves it elsewhere). Null, with rc
  // BAD_PARAMETER, when cp names no receiving end.
  virtual std::unique_ptr<DataLink> subscribeOutbound(OutPortBase& out, const std::string& label,
                                                      const ConnectorProfile& cp,
                                                      std::function<void()> lost,
                                                      ReturnCode_t& rc) = 0;

  // Pull (dataflow_type pull), for a transport that serves it; the default
  // refuses with BAD_PARAMETER.
  // The OutPort's part of publishing: a source that keeps the port's
  // written values under the buffer policy of props, whose whereabouts are
  // appended to cp's properties for the peer.
  virtual std::unique_ptr<DataLink> publishSource(OutPortBase& out, const coil::Properties& props,
                                                  ConnectorProfile& cp, ReturnCode_t& rc);
  // The InPort's part of subscribing: a buffer (policy of props) joined to
  // in, which each read first fills from the source cp's properties name.
  // lost runs once, on the reader's thread, after a fetch failed for good.
  virtual std::unique_ptr<DataLink> subscribeSource(InPortBase& in, const std::string& label,
                                                    const coil::Properties& props,
                                                    const ConnectorProfile& cp,
                                                    std::function<void()> lost,
                                                    ReturnCode_t& rc);
};

// Makes the transport for a network (whose servants and references it may
// use).
using TransportFactory = std::unique_ptr<DataTransport> (*)(Hooks& network);

// Registers the factory of the transport serving interface_type (replacing
// one registered before for it); joinLayers does so for each transport.
void registerTransport(const std::string& interface_type, TransportFactory factory);
// The interface types registered, in registration order, with their
// factories.
std::vector<std::pair<std::string, TransportFactory> > registeredTransports();

}  // namespace detail
}  // namespace RTC

#endif
