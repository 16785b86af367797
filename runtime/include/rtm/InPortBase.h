// The untyped part of a data input port: its connections.
#ifndef RTM_INPORTBASE_H
#define RTM_INPORTBASE_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rtm/ConnectorListener.h>
#include <rtm/PortBase.h>
#include <rtm/detail/Listeners.h>

namespace RTC {

class OutPortBase;

namespace detail {
class ConnectorBase;
struct BufferPolicy;
}

class InPortBase : public PortBase {
 public:
  InPortBase(const char* name, const std::string& data_type);
  // Ends every connection first.
  ~InPortBase() override;

  PortKind kind() const override;
  std::string dataType() const override;
  // Joins this port with an OutPort of the same data type; see OutPortBase.
  bool connectTo(PortBase& peer, const coil::Properties& props) override;
  bool disconnectFrom(PortBase& peer) override;
  // Ends every connection of this port.
  void disconnectAll();
  // Returns the number of connections.
  std::size_t connectionCount() const;

  // Returns true when the first connection holds an unread value; false
  // without a connection. Other connections are not looked at, as in
  // OpenRTM-aist 1.1: a port with several writers reads the first only.
  bool isNew();
  // Returns true when there is no connection or the first holds no value.
  bool isEmpty();
  // Returns the number of values the first connection holds.
  std::size_t bufferedCount() const;
  virtual bool read() = 0;

  // Listeners of this port's connections (see rtm/ConnectorListener.h).
  // With autoclean the port owns the listener: it deletes it when it is
  // removed or when the port is destroyed. An invalid type is ignored.
  void addConnectorDataListener(ConnectorDataListenerType type, ConnectorDataListener* listener,
                                bool autoclean = true);
  void removeConnectorDataListener(ConnectorDataListenerType type,
                                   ConnectorDataListener* listener);
  void addConnectorListener(ConnectorListenerType type, ConnectorListener* listener,
                            bool autoclean = true);
  void removeConnectorListener(ConnectorListenerType type, ConnectorListener* listener);
  // The listeners themselves, for the transports that call them.
  detail::PortListeners& listeners() { return m_listeners; }

  // A connection fed from a port of another process (see
  // rtm/detail/CdrTransport.h), not attached yet; null when the data type
  // has no CDR encoding.
  virtual std::shared_ptr<detail::ConnectorBase> makeInbound(
      const detail::BufferPolicy& policy) = 0;
  // Adds or removes such a connection (set its info first); the port's
  // ON_CONNECT and ON_DISCONNECT listeners run.
  void attachInbound(const std::shared_ptr<detail::ConnectorBase>& connector);
  void detachInbound(const detail::ConnectorBase* connector);

 protected:
  // Returns the first connection, or null.
  std::shared_ptr<detail::ConnectorBase> firstConnector() const;

 private:
  friend class OutPortBase;
  void attach(const std::shared_ptr<detail::ConnectorBase>& connector);
  // Removes connector; false when it was not attached.
  bool detach(const detail::ConnectorBase* connector);

  std::string m_dataType;
  // Destroyed after the destructor has ended the connections.
  detail::PortListeners m_listeners;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<detail::ConnectorBase> > m_connectors;
};

}  // namespace RTC

#endif
