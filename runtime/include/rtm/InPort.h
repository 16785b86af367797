// A data input port bound to a variable of the component.
//
// read() takes from the first connection only: it hands the oldest buffered
// value to the bound variable, without copying, and returns true; the
// variable's previous storage goes back to the connection for later values. With no connection, or a
// connection never written, it leaves the variable as it is and returns
// false. On a connection that has delivered data and is drained now, it
// leaves the variable as it is, holding the last value, and returns true
// (false when the connection's buffer.read.empty_policy is do_nothing).
// A connection from a port of another process is read the same way.
#ifndef RTM_INPORT_H
#define RTM_INPORT_H

#include <memory>
#include <typeinfo>

#include <rtm/InPortBase.h>
#include <rtm/PortCallback.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/detail/Connector.h>

namespace RTC {

template <class DataType>
class InPort : public InPortBase {
 public:
  // bufsize, the blocking flags and the time-outs are accepted as
  // OpenRTM-aist's are; the buffer length is a property of each connection.
  InPort(const char* name, DataType& value, int bufsize = 64, bool read_block = false,
         bool write_block = false, int read_timeout = 0, int write_timeout = 0)
      : InPortBase(name, detail::repositoryId<DataType>()), m_value(value) {
    listeners().setValueType(typeid(DataType));
    static_cast<void>(bufsize);
    static_cast<void>(read_block);
    static_cast<void>(write_block);
    static_cast<void>(read_timeout);
    static_cast<void>(write_timeout);
  }
  ~InPort() override {}

  bool read() override {
    if (m_onRead != nullptr) {
      (*m_onRead)();
    }
    std::shared_ptr<detail::ConnectorBase> first = firstConnector();
    if (!first) {
      return false;
    }
    first->beforeRead();
    auto& connector = static_cast<detail::Connector<DataType>&>(*first);
    switch (connector.take(m_value, m_lease)) {
      case detail::Take::Taken:
        if (m_onReadConvert != nullptr) {
          m_value = (*m_onReadConvert)(m_value);
        }
        return true;
      case detail::Take::Drained:
        return connector.readsBack();
      case detail::Take::NeverWritten:
        return false;
    }
    return false;
  }

  std::shared_ptr<detail::ConnectorBase> makeInbound(
      const detail::BufferPolicy& policy) override {
    return detail::makeInbound<DataType>(this, policy);
  }

  // Reads into the bound variable, then copies it to rhs.
  void operator>>(DataType& rhs) {
    read();
    detail::assign(rhs, m_value);
  }
  // read(), its result dropped.
  void update() { read(); }
  // The name given at construction.
  const char* name() const { return getName(); }

  // Callbacks around each read (null: none); not owned.
  void setOnRead(OnRead<DataType>* on_read) { m_onRead = on_read; }
  void setOnReadConvert(OnReadConvert<DataType>* on_rconvert) { m_onReadConvert = on_rconvert; }

 private:
  DataType& m_value;
  OnRead<DataType>* m_onRead = nullptr;
  OnReadConvert<DataType>* m_onReadConvert = nullptr;
  // What m_value borrows from a shared-memory segment, if anything; kept
  // until the next read that takes a value.
  detail::Lease m_lease;
};

}  // namespace RTC

#endif
