// A data output port bound to a variable of the component. write() copies
// the value once into the buffer of each connection within the process, and
// marshals it once for each connection to a port of another process. Data
// listeners of either port of a connection within the process get the
// value itself, or (those that take octets) one marshalled copy per write.
#ifndef RTM_OUTPORT_H
#define RTM_OUTPORT_H

#include <memory>
#include <mutex>
#include <typeinfo>

#include <coil/Time.h>
#include <rtm/InPort.h>
#include <rtm/OutPortBase.h>
#include <rtm/PortCallback.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/detail/Connector.h>

namespace RTC {

template <class DataType>
class OutPort : public OutPortBase {
 public:
  OutPort(const char* name, DataType& value)
      : OutPortBase(name, detail::repositoryId<DataType>()), m_value(value) {
    listeners().setValueType(typeid(DataType));
  }
  ~OutPort() override {}

  // Sends value on every connection. Returns false when the port has no
  // connection or a connection refused the value (a full buffer with
  // buffer.write.full_policy do_nothing, a peer process that answered
  // otherwise than PORT_OK, or one that could not be reached, whose
  // connection is then dropped).
  // An OnWrite callback sees the value first; with an OnWriteConvert one,
  // what it returns is sent instead.
  bool write(DataType& value) {
    if (m_onWrite != nullptr) {
      (*m_onWrite)(value);
    }
    if (m_onWriteConvert != nullptr) {
      DataType converted = (*m_onWriteConvert)(value);
      return send(converted);
    }
    return send(value);
  }
  // Sends the bound variable.
  bool write() { return write(m_value); }

  bool operator<<(DataType& value) { return write(value); }

  // The name given at construction.
  const char* name() const { return getName(); }

  // Callbacks around each write (null: none); not owned.
  void setOnWrite(OnWrite<DataType>* on_write) { m_onWrite = on_write; }
  void setOnWriteConvert(OnWriteConvert<DataType>* on_wconvert) { m_onWriteConvert = on_wconvert; }

  bool marshals() const override { return detail::cdrMarshal<DataType>() != nullptr; }

 protected:
  std::shared_ptr<detail::ConnectorBase> makeConnector(
      InPortBase& in, const detail::BufferPolicy& policy) override {
    if (dynamic_cast<InPort<DataType>*>(&in) == nullptr) {
      return nullptr;
    }
    return std::make_shared<detail::Connector<DataType> >(this, &in, policy);
  }

 private:
  bool send(DataType& value) {
    std::lock_guard<std::mutex> lock(connectorMutex());
    if (connectors().empty() && senders().empty()) {
      return false;
    }
    bool sent = true;
    for (const std::shared_ptr<detail::ConnectorBase>& c : connectors()) {
      const bool put = listened(*c)
                           ? putListened(*c, &value, detail::cdrMarshal<DataType>(), &putValue)
                           : static_cast<detail::Connector<DataType>&>(*c).put(value);
      sent = put && sent;
    }
    for (const std::shared_ptr<detail::CdrSender>& s : senders()) {
      sent = s->send(detail::cdrMarshal<DataType>(), &value) && sent;
    }
    return sent;
  }

  static bool putValue(detail::ConnectorBase& c, const void* value) {
    return static_cast<detail::Connector<DataType>&>(c).put(*static_cast<const DataType*>(value));
  }

  DataType& m_value;
  OnWrite<DataType>* m_onWrite = nullptr;
  OnWriteConvert<DataType>* m_onWriteConvert = nullptr;
};

}  // namespace RTC

// Sets data.tm to the wall clock, to the microsecond. write() leaves the
// time stamp as it is.
template <class DataType>
void setTimestamp(DataType& data) {
  const coil::TimeValue now = coil::gettimeofday();
  data.tm.sec = static_cast<CORBA::ULong>(now.sec());
  data.tm.nsec = static_cast<CORBA::ULong>(now.usec()) * 1000u;
}

#endif
