// Listeners that a data port calls at points of each of its connections:
// data listeners with the value concerned, connector listeners at connect
// and disconnect. A port's listeners serve all its present and future
// connections.
//
// Where they fire, per connection (push; in this process and across
// processes, corba_cdr and shared_memory):
//   OutPort::write  ON_SEND; then by the receiver's answer ON_RECEIVED (ok),
//                   ON_RECEIVER_FULL (full, buffer.write.full_policy
//                   do_nothing), ON_RECEIVER_TIMEOUT (the call into the
//                   other process failed: the connection is lost) or
//                   ON_RECEIVER_ERROR (any other refusal)
//   InPort, as a value arrives
//                   ON_RECEIVED; then ON_BUFFER_WRITE once it is buffered,
//                   or ON_BUFFER_FULL and ON_RECEIVER_FULL when the full
//                   buffer refuses it, or ON_RECEIVER_ERROR when the octets
//                   from another process are no value of the port's type
//   each side       ON_CONNECT once the connection is made, ON_DISCONNECT
//                   when it ends (disconnect, or the port going away)
// Within this process the order of one write is: the OutPort's ON_SEND, the
// InPort's ON_RECEIVED and ON_BUFFER_WRITE, the OutPort's ON_RECEIVED.
// The other types (buffer time-outs, overwrites and reads, the sender's
// events) belong to blocking buffers, pull connections and the new and
// periodic subscriptions with a sending thread; this runtime has none of
// those, so they never fire.
//
// Threads: an InPort's data listeners run on the thread that delivers the
// value (the writer's within this process, an ORB thread for another
// process); an OutPort's run inside write(). Listeners of one type run in
// the order they were added, one at a time. A data listener runs under the
// writing OutPort's lock: it must not write to that OutPort, nor connect or
// disconnect any port. A connector listener may connect and disconnect
// other ports.
#ifndef RTM_CONNECTORLISTENER_H
#define RTM_CONNECTORLISTENER_H

#include <algorithm>
#include <cctype>
#include <string>
#include <typeinfo>

#include <omniORB4/CORBA.h>

#include <rtm/ConnectorBase.h>

namespace RTC {

enum ConnectorDataListenerType {
  ON_BUFFER_WRITE = 0,
  ON_BUFFER_FULL,
  ON_BUFFER_WRITE_TIMEOUT,
  ON_BUFFER_OVERWRITE,
  ON_BUFFER_READ,
  ON_SEND,
  ON_RECEIVED,
  ON_RECEIVER_FULL,
  ON_RECEIVER_TIMEOUT,
  ON_RECEIVER_ERROR,
  CONNECTOR_DATA_LISTENER_NUM
};

enum ConnectorListenerType {
  ON_BUFFER_EMPTY = 0,
  ON_BUFFER_READ_TIMEOUT,
  ON_SENDER_EMPTY,
  ON_SENDER_TIMEOUT,
  ON_SENDER_ERROR,
  ON_CONNECT,
  ON_DISCONNECT,
  CONNECTOR_LISTENER_NUM
};

namespace detail {

// The byte order of a connection's octets from its properties: the first
// item of serializer.cdr.endian, trimmed and lower-cased; little unless it
// is "big".
inline bool cdrLittleEndian(const coil::Properties& properties) {
  std::string list = properties.getProperty("serializer.cdr.endian", "little");
  std::string item = list.substr(0, list.find(','));
  item.erase(std::remove_if(item.begin(), item.end(),
                            [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }),
             item.end());
  std::transform(item.begin(), item.end(), item.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return item != "big";
}

}  // namespace detail

class ConnectorDataListener {
 public:
  virtual ~ConnectorDataListener();
  // The type's name ("ON_BUFFER_WRITE", ...); "" for a value out of range.
  static const char* toString(ConnectorDataListenerType type);

  // data holds the value's CDR encoding, in the byte order of the
  // connection's serializer.cdr.endian.
  virtual void operator()(const ConnectorInfo& info, const cdrMemoryStream& data) = 0;

  // Bundled runtime: a port that holds the value itself offers it here
  // first; a listener that takes it returns true and is not given the
  // octets, so the port need not marshal the value for it. The default
  // takes nothing.
  virtual bool takeValue(const ConnectorInfo& info, const std::type_info& type,
                         const void* value);
};

// A data listener for values of DataType: the port hands it the value
// itself where it has one, and otherwise its octets, which this decodes
// (in the byte order of info's serializer.cdr.endian). Octets that do not
// decode into a DataType are not passed on.
template <class DataType>
class ConnectorDataListenerT : public ConnectorDataListener {
 public:
  ~ConnectorDataListenerT() override {}

  void operator()(const ConnectorInfo& info, const cdrMemoryStream& data) override {
    cdrMemoryStream octets(data.bufPtr(), data.bufSize());
    octets.setByteSwapFlag(detail::cdrLittleEndian(info.properties));
    DataType value;
    try {
      value <<= octets;
    } catch (const CORBA::SystemException&) {
      return;
    }
    (*this)(info, value);
  }

  virtual void operator()(const ConnectorInfo& info, const DataType& data) = 0;

  bool takeValue(const ConnectorInfo& info, const std::type_info& type,
                 const void* value) override {
    if (type != typeid(DataType)) {
      return false;
    }
    (*this)(info, *static_cast<const DataType*>(value));
    return true;
  }
};

class ConnectorListener {
 public:
  virtual ~ConnectorListener();
  // The type's name ("ON_BUFFER_EMPTY", ...); "" for a value out of range.
  static const char* toString(ConnectorListenerType type);

  virtual void operator()(const ConnectorInfo& info) = 0;
};

}  // namespace RTC

#endif
