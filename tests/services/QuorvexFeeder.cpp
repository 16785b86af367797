// Test module QuorvexFeeder.so: keeps the control component busy. Its first
// cycle writes "play" on "start"; every cycle writes a set of three 2 x 2
// images on "camera", which starts a request whenever the control component
// is idle in camera mode. Its inputs "pair1" and "pair2" take the control
// component's outputs, which must be connected.
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include "Probe.h"

namespace {

class QuorvexFeeder : public RTC::DataFlowComponentBase {
 public:
  explicit QuorvexFeeder(RTC::Manager* mgr)
      : RTC::DataFlowComponentBase(mgr),
        m_startOut("start", m_start),
        m_cameraOut("camera", m_camera),
        m_pair1In("pair1", m_pair1),
        m_pair2In("pair2", m_pair2) {}

  RTC::ReturnCode_t onInitialize() override {
    addOutPort("start", m_startOut);
    addOutPort("camera", m_cameraOut);
    addInPort("pair1", m_pair1In);
    addInPort("pair2", m_pair2In);
    m_camera.images.length(3);
    for (CORBA::ULong i = 0; i < 3; ++i) {
      RTC::CameraImage& image = m_camera.images[i];
      image.width = 2;
      image.height = 2;
      image.bpp = 24;
      image.format = "rgb";
      image.pixels.length(12);
    }
    return RTC::RTC_OK;
  }

  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    if (!m_started) {
      m_start.data = "play";
      m_startOut.write();
      m_started = true;
    }
    m_cameraOut.write();
    return RTC::RTC_OK;
  }

 private:
  bool m_started = false;
  RTC::TimedString m_start;
  RTC::OutPort<RTC::TimedString> m_startOut;
  RTC::MultiCameraImages m_camera;
  RTC::OutPort<RTC::MultiCameraImages> m_cameraOut;
  RTC::MultiCameraImages m_pair1;
  RTC::InPort<RTC::MultiCameraImages> m_pair1In;
  RTC::MultiCameraImages m_pair2;
  RTC::InPort<RTC::MultiCameraImages> m_pair2In;
};

}  // namespace

extern "C" void QuorvexFeederInit(RTC::Manager* mgr) {
  registerProbeType<QuorvexFeeder>(mgr, "QuorvexFeeder");
}
