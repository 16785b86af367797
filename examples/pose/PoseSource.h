// PoseSource: publishes a robot pose on its "pose" port (RTC::TimedPose2D),
// one a cycle, driving along a circle.
#ifndef POSESOURCE_H
#define POSESOURCE_H

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataOutPort.h>
#include <rtm/Manager.h>

class PoseSource : public RTC::DataFlowComponentBase {
 public:
  PoseSource(RTC::Manager* manager);
  ~PoseSource();

  virtual RTC::ReturnCode_t onInitialize();
  virtual RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id);
  virtual RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id);

 protected:
  RTC::TimedPose2D m_pose;
  RTC::OutPort<RTC::TimedPose2D> m_poseOut;

 private:
  long m_step;
};

extern "C" {
DLL_EXPORT void PoseSourceInit(RTC::Manager* manager);
}

#endif
