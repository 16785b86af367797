// Compiled only, as C++14: a console writer and reader written the way
// OpenRTM-aist 1.1 components usually are, with connector data listeners of
// RTC::TimedLong and connector listeners that print what they are told,
// their profile tables and module init functions, and a stand-alone main's way
// of asking the component for its profile and ports. It must build without
// a change against this runtime.
#include <iostream>
#include <string>

#include <rtm/ConnectorListener.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/idl/BasicDataTypeSkel.h>

namespace {

class DataListener : public RTC::ConnectorDataListenerT<RTC::TimedLong> {
 public:
  explicit DataListener(const char* name) : m_name(name) {}
  // The name is printed at deletion so that the console shows when the port lets go of the
  // listener, either on removal or when the port itself ends.
  virtual ~DataListener() { std::cout << "dtor of " << m_name << std::endl; }

  // It is declared virtual without override, so the compiler does not report a signature that
  // drifts from the base's. Both const references must stay as they are for the port's call to
  // arrive here.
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

// The counterpart of DataListener for events that carry no value, such as an empty buffer or a new
// connection. Its call operator gets the connector's description alone, which is why it prints no
// data line.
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
  // m_inIn is bound to m_in here, so each later read() puts its value into that variable. The name
  // "in" is given again to addInPort in onInitialize, and the two should stay equal.
  explicit ConsoleOut(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_inIn("in", m_in) {}
  ~ConsoleOut() {}

  virtual RTC::ReturnCode_t onInitialize() {
    addInPort("in", m_inIn);
    // Each event gets a listener object of its own, because the port owns every listener added
    // without a third argument and deletes it. The name passed in is the only thing that tells the
    // printed blocks apart.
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
    // From here on the events have no value to hand over, so they go through addConnectorListener
    // and take a ConnListener. A DataListener does not fit this call.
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
    // The cast marks the parameter as used, which keeps compilers from warning about it.
    static_cast<void>(ec_id);
    // Without the isNew() check, a cycle in which nothing had arrived would print the previous
    // value again. read() has to come before the printing, as it is what fills m_in. At most one
    // value is taken per cycle.
    if (m_inIn.isNew()) {
      m_inIn.read();
      std::cout << "Received: " << m_in.data << std::endl;
      std::cout << "TimeStamp: " << m_in.tm.sec << "[s] " << m_in.tm.nsec << "[ns]" << std::endl;
    }
    return RTC::RTC_OK;
  }

 protected:
  // Declared before the port bound to it, so it is constructed first and destroyed last. Swapping
  // the two members would leave the port holding a reference to a destroyed variable during
  // teardown.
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
    // The output side listens to fewer events. ON_RECEIVED on an output port tells that the other
    // end has taken the value, while ON_SEND is heard before it gets there.
    m_outOut.addConnectorDataListener(RTC::ON_BUFFER_WRITE, new DataListener("ON_BUFFER_WRITE"));
    m_outOut.addConnectorDataListener(RTC::ON_SEND, new DataListener("ON_SEND"));
    m_outOut.addConnectorDataListener(RTC::ON_RECEIVED, new DataListener("ON_RECEIVED"));
    m_outOut.addConnectorListener(RTC::ON_CONNECT, new ConnListener("ON_CONNECT"));
    m_outOut.addConnectorListener(RTC::ON_DISCONNECT, new ConnListener("ON_DISCONNECT"));
    return RTC::RTC_OK;
  }

  // Each cycle waits for the user, so the execution context calling this is held up until a number
  // has been entered.
  virtual RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) {
    static_cast<void>(ec_id);
    std::cout << "Please input number: ";
    std::cin >> m_out.data;
    // The check stands before write(), so this number is never sent. Entering 5 sends 5 and
    // returns RTC_OK, while entering 666 sends nothing and returns RTC_ERROR.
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

// clang-format off
static const char* consoleout_spec[] = {
    "implementation_id", "ConsoleOut",
    "type_name",         "ConsoleOut",
    "description",       "Console output component",
    "version",           "1.0",
    "vendor",            "Noriaki Ando, AIST",
    "category",          "example",
    "activity_type",     "DataFlowComponent",
    "max_instance",      "10",
    "language",          "C++",
    "lang_type",         "compile",
    ""};
// Names and values alternate, so an entry is always added or removed as a pair. The "ConsoleIn"
// given here is the name by which consoleStyleModuleInit asks the manager for the component.
static const char* consolein_spec[] = {
    "implementation_id", "ConsoleIn",
    "type_name",         "ConsoleIn",
    "description",       "Console input component",
    "version",           "1.0",
    "vendor",            "Noriaki Ando, AIST",
    "category",          "example",
    "activity_type",     "DataFlowComponent",
    "max_instance",      "10",
    "language",          "C++",
    "lang_type",         "compile",
    ""};
// clang-format on

}  // namespace

extern "C" {
// C linkage keeps the function names unmangled, so that a module loader can find them by their
// plain names. The definitions below need no DLL_EXPORT of their own, since they follow these
// declarations.
DLL_EXPORT void ConsoleOutInit(RTC::Manager* manager);
DLL_EXPORT void ConsoleInInit(RTC::Manager* manager);
}

extern "C" {
// Registers the pair of functions that make and delete a ConsoleOut, and creates no component
// itself. The profile type is spelled coil::Properties here and RTC::Properties in ConsoleInInit,
// so both names have to compile.
void ConsoleOutInit(RTC::Manager* manager) {
  coil::Properties profile(consoleout_spec);
  manager->registerFactory(profile, RTC::Create<ConsoleOut>, RTC::Delete<ConsoleOut>);
}
void ConsoleInInit(RTC::Manager* manager) {
  RTC::Properties profile(consolein_spec);
  manager->registerFactory(profile, RTC::Create<ConsoleIn>, RTC::Delete<ConsoleIn>);
}
}

// What a stand-alone main's module init does with the component it made.
void consoleStyleModuleInit(RTC::Manager* manager) {
  // The factory must be registered before createComponent is called, as the manager finds the
  // component by the name in its registered profile.
  ConsoleInInit(manager);
  RTC::RtcBase* comp;
  comp = manager->createComponent("ConsoleIn");
  // A null result means that no component was made. The process ends here, because everything
  // below dereferences comp.
  if (comp == NULL) {
    std::cerr << "Component create failed." << std::endl;
    abort();
  }
  // The _var owns the profile that is returned and frees it when the function ends, so the strings
  // printed below stay valid until then.
  RTC::ComponentProfile_var prof;
  prof = comp->get_component_profile();
  std::cout << "=================================================" << std::endl;
  std::cout << " Component Profile" << std::endl;
  std::cout << "-------------------------------------------------" << std::endl;
  std::cout << "InstanceID:     " << prof->instance_name << std::endl;
  std::cout << "Implementation: " << prof->type_name << std::endl;
  std::cout << "Description:    " << prof->description << std::endl;
  std::cout << "Version:        " << prof->version << std::endl;
  std::cout << "Maker:          " << prof->vendor << std::endl;
  std::cout << "Category:       " << prof->category << std::endl;
  std::cout << "  Other properties   " << std::endl;
  NVUtil::dump(prof->properties);
  std::cout << "=================================================" << std::endl;
  RTC::PortServiceList* portlist;
  portlist = comp->get_ports();
  for (CORBA::ULong i(0), n(portlist->length()); i < n; ++i) {
    // A _ptr takes no reference of its own, so port is usable only as long as the list element it
    // was read from.
    RTC::PortService_ptr port;
    port = (*portlist)[i];
    std::cout << "=================================================" << std::endl;
    std::cout << "Port" << i << " (name): ";
    std::cout << port->get_port_profile()->name << std::endl;
    std::cout << "-------------------------------------------------" << std::endl;
    RTC::PortInterfaceProfileList iflist;
    // The assignment copies the interface list, so the loop below works on its own copy and does
    // not ask for the port profile again at each entry.
    iflist = port->get_port_profile()->interfaces;
    for (CORBA::ULong j(0), m(iflist.length()); j < m; ++j) {
      std::cout << "I/F name: ";
      std::cout << iflist[j].instance_name << std::endl;
    }
    std::cout << "- properties -" << std::endl;
    NVUtil::dump(port->get_port_profile()->properties);
    std::cout << "-------------------------------------------------" << std::endl;
  }
}

int consoleStyleMain(int argc, char** argv) {
  RTC::Manager* manager;
  manager = RTC::Manager::init(argc, argv);
  manager->init(argc, argv);
  // Set before activateManager, because the manager calls this procedure while it is being
  // activated. runManager then blocks, so nothing that sets up the component can come after it.
  manager->setModuleInitProc(consoleStyleModuleInit);
  manager->activateManager();
  manager->runManager();
  return 0;
}
