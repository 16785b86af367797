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

#include <rtm/PortBase.h>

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
  // connected to this port already.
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
  // Adds or removes the sending end of a connection to a port of another
  // process (see rtm/detail/CdrTransport.h).
  void attachSender(const std::shared_ptr<detail::CdrSender>& sender);
  void detachSender(const detail::CdrSender* sender);

 protected:
  // Returns a connection of this port with in, with a buffer of that policy;
  // null when in takes another C++ type.
  virtual std::shared_ptr<detail::ConnectorBase> makeConnector(
      InPortBase& in, const detail::BufferPolicy& policy) = 0;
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
  std::string m_dataType;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<detail::ConnectorBase> > m_connectors;
  std::vector<std::shared_ptr<detail::CdrSender> > m_senders;
};

}  // namespace RTC

#endif
