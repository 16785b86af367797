/*
 * Publishes one point of the unit circle a cycle: activation puts the step counter back to 0, and
 * each execution turns it into an angle, fills the one pose variable the out port is bound to,
 * stamps it and writes it. PoseSourceInit registers the factory through which a manager creates
 * the component.
 */
#include "PoseSource.h"

#include <cmath>

static const char* posesource_spec[] = {
    "implementation_id", "PoseSource",
    "type_name",         "PoseSource",
    "description",       "Publishes a robot pose driving along a circle",
    "version",           "1.0.0",
    "vendor",            "rtc_3DQuorvexControl examples",
    "category",          "example",
    "activity_type",     "PERIODIC",
    "kind",              "DataFlowComponent",
    "max_instance",      "1",
    "language",          "C++",
    "lang_type",         "compile",
    ""};

PoseSource::PoseSource(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), m_poseOut("pose", m_pose), m_step(0) {}

PoseSource::~PoseSource() {}

RTC::ReturnCode_t PoseSource::onInitialize() {
  addOutPort("pose", m_poseOut);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t PoseSource::onActivated(RTC::UniqueId /*ec_id*/) {
  m_step = 0;
  return RTC::RTC_OK;
}

RTC::ReturnCode_t PoseSource::onExecute(RTC::UniqueId /*ec_id*/) {
  // In radians: step 10 gives 1.0 and a position of about (0.54, 0.84). The angle is not wrapped,
  // so step 70 gives a heading of 7.0.
  const double angle = 0.1 * static_cast<double>(m_step);
  m_pose.data.position.x = std::cos(angle);
  m_pose.data.position.y = std::sin(angle);
  m_pose.data.heading = angle;
  setTimestamp(m_pose);
  if (m_poseOut.write()) {
    std::cout << "PoseSource: sent step " << m_step << std::endl;
  }
  // Counts cycles, not successful writes: the pose moves on even when nothing was sent.
  ++m_step;
  return RTC::RTC_OK;
}

extern "C" {

void PoseSourceInit(RTC::Manager* manager) {
  coil::Properties profile(posesource_spec);
  manager->registerFactory(profile, RTC::Create<PoseSource>, RTC::Delete<PoseSource>);
}
}
