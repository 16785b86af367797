// PoseLogger: prints every robot pose that reaches its "pose" port
// (RTC::TimedPose2D): a connector data listener reports each value as it
// is stored, and onExecute reports each value it reads.
#ifndef POSELOGGER_H
#define POSELOGGER_H

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>

#include <rtm/ConnectorListener.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/Manager.h>

class PoseLogger : public RTC::DataFlowComponentBase {
 public:
  PoseLogger(RTC::Manager* manager);
  ~PoseLogger();

  virtual RTC::ReturnCode_t onInitialize();
  virtual RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id);

 protected:
  RTC::TimedPose2D m_pose;
  RTC::InPort<RTC::TimedPose2D> m_poseIn;
};

extern "C" {
DLL_EXPORT void PoseLoggerInit(RTC::Manager* manager);
}

#endif
