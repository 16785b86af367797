/*
 * Prints the poses that arrive on one input port, at two moments: when a connector stores a value
 * in its buffer, and when the component takes it out during execution. The listeners registered at
 * initialisation report new connections and stored values, while onExecute reports what it reads.
 * Both paths write to standard output, and the init function at the end makes the component known
 * to the manager.
 */
#include "PoseLogger.h"

#include <sstream>

// Keys and values alternate, so an entry must be added or removed as a pair.
static const char* poselogger_spec[] = {
    "implementation_id", "PoseLogger",
    "type_name",         "PoseLogger",
    "description",       "Prints the robot poses it receives",
    "version",           "1.0.0",
    "vendor",            "rtc_3DQuorvexControl examples",
    "category",          "example",
    "activity_type",     "PERIODIC",
    "kind",              "DataFlowComponent",
    "max_instance",      "1",
    "language",          "C++",
    "lang_type",         "compile",
    ""};

namespace {

// Called in the thread that stores the value, before onExecute reads it.
class PoseStored : public RTC::ConnectorDataListenerT<RTC::TimedPose2D> {
 public:
  void operator()(const RTC::ConnectorInfo& info, const RTC::TimedPose2D& pose) {
    // The line is built first and sent in one piece, because output from the storing thread and
    // from onExecute could otherwise mix within a line.
    std::ostringstream line;
    line << "PoseLogger: stored on " << info.name << ": heading " << pose.data.heading << "\n";
    std::cout << line.str() << std::flush;
  }
};

// Called once per connection, when it is made.
class Connected : public RTC::ConnectorListener {
 public:
  void operator()(const RTC::ConnectorInfo& info) {
    std::ostringstream line;
    line << "PoseLogger: connected " << info.name << " ("
         << info.properties.getProperty("interface_type") << ", "
         << info.properties.getProperty("dataflow_type") << ")\n";
    std::cout << line.str() << std::flush;
  }
};

}  // namespace

PoseLogger::PoseLogger(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), m_poseIn("pose", m_pose) {}

PoseLogger::~PoseLogger() {}

RTC::ReturnCode_t PoseLogger::onInitialize() {
  addInPort("pose", m_poseIn);
  // The port owns the listeners and deletes them.
  m_poseIn.addConnectorDataListener(RTC::ON_BUFFER_WRITE, new PoseStored);
  m_poseIn.addConnectorListener(RTC::ON_CONNECT, new Connected);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t PoseLogger::onExecute(RTC::UniqueId /*ec_id*/) {
  // Drains what has queued up since the last cycle; each read() overwrites m_pose, which the
  // constructor bound to the port, so a pose must be printed before the next read.
  while (m_poseIn.isNew()) {
    m_poseIn.read();
    std::ostringstream line;
    line << "PoseLogger: read x " << m_pose.data.position.x << " y " << m_pose.data.position.y
         << " heading " << m_pose.data.heading << " at " << m_pose.tm.sec << "." << m_pose.tm.nsec
         << "\n";
    std::cout << line.str() << std::flush;
  }
  return RTC::RTC_OK;
}

extern "C" {

// C linkage keeps this name unmangled, so the manager can find it by name in the loaded module.
void PoseLoggerInit(RTC::Manager* manager) {
  RTC::Properties profile(poselogger_spec);
  manager->registerFactory(profile, RTC::Create<PoseLogger>, RTC::Delete<PoseLogger>);
}
}
