// Compiled only, as C++14: a console writer and reader written the way
// OpenRTM-aist 1.1 components usually are, with connector data listeners of
// RTC::TimedLong and connector listeners that print what they are told, and
// a stand-alone main's way of asking the component for its profile and
// ports. It must build without a change against this runtime.
#include <iostream>
#include <string>

#include <rtm/ConnectorListener.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>
#include <rtm/Manager.h>
#include <rtm/idl/BasicDataTypeSkel.h>

namespace {

class DataListener : public RTC::ConnectorDataListenerT<RTC::TimedLong> {
 public:
  explicit DataListener(const char* name) : m_name(name) {}
  virtual ~DataListener() { std::cout << "dtor of " << m_name << std::endl; }

  virtual void operator()(const RTC::ConnectorInfo& info, const RTC::TimedLong& data) {
    std::cout << "------------------------------" << std::endl;
    std::cout << "Data Listener: " << m_name << std::endl;
    std::cout << "Profile::name: " << info.name << std::endl;
    std::cout << "Profile::id:   " << info.id << std::endl;
    std::cout << "Profile::properties: " << std::endl;
    std::cout << info.properties;
    std::cout << std::endl;
    std::cout << "Data:          " << data.data << std::endl;
    std::cout << "------------------------------" << std::endl;
  }
  std::string m_name;
};

class ConnListener : public RTC::ConnectorListener {
 public:
  explicit ConnListener(const char* name) : m_name(name) {}
  virtual ~ConnListener() { std::cout << "dtor of " << m_name << std::endl; }

  virtual void operator()(const RTC::ConnectorInfo& info) {
    std::cout << "------------------------------" << std::endl;
    std::cout << "Connector Listener: " << m_name << std::endl;
    std::cout << "Profile::name:  " << info.name << std::endl;
    std::cout << "Profile::id:    " << info.id << std::endl;
    std::cout << "Profile::properties: " << std::endl;
    std::cout << info.properties;
    std::cout << std::endl;
    std::cout << "------------------------------" << std::endl;
  }
  std::string m_name;
};

class ConsoleOut : public RTC::DataFlowComponentBase {
 public:
  explicit ConsoleOut(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_inIn("in", m_in) {}
  ~ConsoleOut() {}

  virtual RTC::ReturnCode_t onInitialize() {
    addInPort("in", m_inIn);
    m_inIn.addConnectorDataListener(RTC::ON_BUFFER_WRITE, new DataListener("ON_BUFFER_WRITE"));
    m_inIn.addConnectorDataListener(RTC::ON_BUFFER_FULL, new DataListener("ON_BUFFER_FULL"));
    m_inIn.addConnectorDataListener(RTC::ON_BUFFER_WRITE_TIMEOUT,
                                    new DataListener("ON_BUFFER_WRITE_TIMEOUT"));
    m_inIn.addConnectorDataListener(RTC::ON_BUFFER_OVERWRITE,
                                    new DataListener("ON_BUFFER_OVERWRITE"));
    m_inIn.addConnectorDataListener(RTC::ON_BUFFER_READ, new DataListener("ON_BUFFER_READ"));
    m_inIn.addConnectorDataListener(RTC::ON_SEND, new DataListener("ON_SEND"));
    m_inIn.addConnectorDataListener(RTC::ON_RECEIVED, new DataListener("ON_RECEIVED"));
    m_inIn.addConnectorDataListener(RTC::ON_RECEIVER_FULL, new DataListener("ON_RECEIVER_FULL"));
    m_inIn.addConnectorDataListener(RTC::ON_RECEIVER_TIMEOUT,
                                    new DataListener("ON_RECEIVER_TIMEOUT"));
    m_inIn.addConnectorListener(RTC::ON_BUFFER_EMPTY, new ConnListener("ON_BUFFER_EMPTY"));
    m_inIn.addConnectorListener(RTC::ON_BUFFER_READ_TIMEOUT,
                                new ConnListener("ON_BUFFER_READ_TIMEOUT"));
    m_inIn.addConnectorListener(RTC::ON_SENDER_EMPTY, new ConnListener("ON_SENDER_EMPTY"));
    m_inIn.addConnectorListener(RTC::ON_SENDER_TIMEOUT, new ConnListener("ON_SENDER_TIMEOUT"));
    m_inIn.addConnectorListener(RTC::ON_SENDER_ERROR, new ConnListener("ON_SENDER_ERROR"));
    m_inIn.addConnectorListener(RTC::ON_CONNECT, new ConnListener("ON_CONNECT"));
    m_inIn.addConnectorListener(RTC::ON_DISCONNECT, new ConnListener("ON_DISCONNECT"));
    return RTC::RTC_OK;
  }

  virtual RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) {
    static_cast<void>(ec_id);
    if (m_inIn.isNew()) {
      m_inIn.read();
      std::cout << "Received: " << m_in.data << std::endl;
      std::cout << "TimeStamp: " << m_in.tm.sec << "[s] " << m_in.tm.nsec << "[ns]" << std::endl;
    }
    return RTC::RTC_OK;
  }

 protected:
  RTC::TimedLong m_in;
  RTC::InPort<RTC::TimedLong> m_inIn;
};

class ConsoleIn : public RTC::DataFlowComponentBase {
 public:
  explicit ConsoleIn(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_outOut("out", m_out) {}
  ~ConsoleIn() {}

  virtual RTC::ReturnCode_t onInitialize() {
    addOutPort("out", m_outOut);
    m_outOut.addConnectorDataListener(RTC::ON_BUFFER_WRITE, new DataListener("ON_BUFFER_WRITE"));
    m_outOut.addConnectorDataListener(RTC::ON_SEND, new DataListener("ON_SEND"));
    m_outOut.addConnectorDataListener(RTC::ON_RECEIVED, new DataListener("ON_RECEIVED"));
    m_outOut.addConnectorListener(RTC::ON_CONNECT, new ConnListener("ON_CONNECT"));
    m_outOut.addConnectorListener(RTC::ON_DISCONNECT, new ConnListener("ON_DISCONNECT"));
    return RTC::RTC_OK;
  }

  virtual RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) {
    static_cast<void>(ec_id);
    std::cout << "Please input number: ";
    std::cin >> m_out.data;
    if (m_out.data == 666) {
      return RTC::RTC_ERROR;
    }
    m_outOut.write();
    return RTC::RTC_OK;
  }

 protected:
  RTC::TimedLong m_out;
  RTC::OutPort<RTC::TimedLong> m_outOut;
};

}  // namespace

// What a stand-alone main does with the component it created.
void consoleStylePrint(RTC::RTObject_impl* comp) {
  RTC::ComponentProfile_var prof;
  prof = comp->get_component_profile();
  std::cout << "Component profile: " << prof->instance_name << std::endl;
  RTC::PortServiceList* portlist;
  portlist = comp->get_ports();
  for (CORBA::ULong i(0), n(portlist->length()); i < n; ++i) {
    RTC::PortService_ptr port;
    port = (*portlist)[i];
    RTC::PortProfile_var portprof = port->get_port_profile();
    std::cout << "Port" << i << " (name): " << portprof->name << std::endl;
  }
}

RTC::RTObject_impl* consoleStyleMake(RTC::Manager* manager, bool in) {
  if (in) {
    return new ConsoleIn(manager);
  }
  return new ConsoleOut(manager);
}
