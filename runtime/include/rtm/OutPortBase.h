// The untyped part of a data output port: its connections.
//
// A connection joins one OutPort with one InPort of the same data type and
// owns a ring buffer of buffer.length values (also dataport.buffer.length;
// default 8). A port may have any number of connections; the same pair of
// ports is joined at most once.
#ifndef RTM_OUTPORTBASE_H
#define RTM_OUTPORTBASE_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rtm/ConnectorListener.h>
#include <rtm/PortBase.h>
#include <rtm/detail/Listeners.h>

namespace RTC {

class InPortBase;

namespace detail {
class CdrSender;
class ConnectorBase;
struct BufferPolicy;
}

class OutPortBase : public PortBase {
 public:
  OutPortBase(const char* name, const std::string& data_type);
  // Ends every connection first.
  ~OutPortBase() override;

  PortKind kind() const override;
  std::string dataType() const override;
  // Refuses a peer that is no InPort, has another data type or is
  // connected to this port already. The connection's info is made from
  // props (see ConnectorInfo).
  bool connectTo(PortBase& peer, const coil::Properties& props) override;
  bool disconnectFrom(PortBase& peer) override;
  // Ends every connection of this port.
  void disconnectAll();
  // Returns the number of connections, to ports of this process and of
  // others.
  std::size_t connectionCount() const;
  // True when the data type has a CDR encoding, so that the port can be
  // connected to a port of another process.
  virtual bool marshals() const = 0;
  // Listeners of this port's connections; as InPortBase's.
  void addConnectorDataListener(ConnectorDataListenerType type, ConnectorDataListener* listener,
                                bool autoclean = true);
  void removeConnectorDataListener(ConnectorDataListenerType type,
                                   ConnectorDataListener* listener);
  void addConnectorListener(ConnectorListenerType type, ConnectorListener* listener,
                            bool autoclean = true);
  void removeConnectorListener(ConnectorListenerType type, ConnectorListener* listener);
  detail::PortListeners& listeners() { return m_listeners; }

  // Adds or removes the sending end of a connection to a port of another
  // process (see rtm/detail/CdrTransport.h); the port's ON_CONNECT and
  // ON_DISCONNECT listeners run.
  void attachSender(const std::shared_ptr<detail::CdrSender>& sender);
  void detachSender(const detail::CdrSender* sender);

 protected:
  // Returns a connection of this port with in, with a buffer of that policy;
  // null when in takes another C++ type.
  virtual std::shared_ptr<detail::ConnectorBase> makeConnector(
      InPortBase& in, const detail::BufferPolicy& policy) = 0;
  // True when a listener of either port of c must hear of a value put on c.
  bool listened(detail::ConnectorBase& c);
  // Puts value on c with put, telling both ports' data listeners.
  bool putListened(detail::ConnectorBase& c, const void* value, detail::CdrMarshal marshal,
                   bool (*put)(detail::ConnectorBase& c, const void* value));
  // Held while the connections are used or changed.
  std::mutex& connectorMutex() const { return m_mutex; }
  // The connections; use them only while holding connectorMutex().
  const std::vector<std::shared_ptr<detail::ConnectorBase> >& connectors() const {
    return m_connectors;
  }
  // The connections to ports of other processes; the same rule.
  const std::vector<std::shared_ptr<detail::CdrSender> >& senders() const { return m_senders; }

 private:
  friend class InPortBase;
  friend bool connectPorts(OutPortBase& out, InPortBase& in, const ConnectorInfo& out_info,
                           const ConnectorInfo& in_info);
  bool connectWith(InPortBase& in, const ConnectorInfo& out_info, const ConnectorInfo& in_info);

  std::string m_dataType;
  // Destroyed after the destructor has ended the connections.
  detail::PortListeners m_listeners;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<detail::ConnectorBase> > m_connectors;
  std::vector<std::shared_ptr<detail::CdrSender> > m_senders;
};

// Joins out and in as connectPorts does, each side's listeners told of the
// connection by its own info; the buffer takes its policy from in_info's
// properties.
bool connectPorts(OutPortBase& out, InPortBase& in, const ConnectorInfo& out_info,
                  const ConnectorInfo& in_info);

}  // namespace RTC

#endif
