// A data output port bound to a variable of the component. write() copies
// the value once into the buffer of each connection.
#ifndef RTM_OUTPORT_H
#define RTM_OUTPORT_H

#include <memory>
#include <mutex>

#include <rtm/InPort.h>
#include <rtm/OutPortBase.h>
#include <rtm/detail/Connector.h>

namespace RTC {

template <class DataType>
class OutPort : public OutPortBase {
 public:
  OutPort(const char* name, DataType& value)
      : OutPortBase(name, detail::repositoryId<DataType>()), m_value(value) {}
  ~OutPort() override {}

  // Sends value on every connection. Returns false when the port has no
  // connection or a connection refused the value (a full buffer drops its
  // oldest value instead, so none refuses).
  bool write(DataType& value) {
    std::lock_guard<std::mutex> lock(connectorMutex());
    if (connectors().empty()) {
      return false;
    }
    for (const std::shared_ptr<detail::ConnectorBase>& c : connectors()) {
      static_cast<detail::Connector<DataType>&>(*c).put(value);
    }
    return true;
  }
  // Sends the bound variable.
  bool write() { return write(m_value); }

  bool operator<<(DataType& value) { return write(value); }

 protected:
  std::shared_ptr<detail::ConnectorBase> makeConnector(InPortBase& in,
                                                       std::size_t length) override {
    if (dynamic_cast<InPort<DataType>*>(&in) == nullptr) {
      return nullptr;
    }
    return std::make_shared<detail::Connector<DataType> >(this, &in, length);
  }

 private:
  DataType& m_value;
};

}  // namespace RTC

#endif
