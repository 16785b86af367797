/*
 * Builds the component's ports around their data variables and ties the framework's callbacks to
 * the control cycle. onInitialize registers the ports and does a first full reset, onActivated
 * repeats that reset, and onExecute then runs one cycle per call. All resets go through
 * resetControl, which sizes the image sets and hands the state fields to resetStates;
 * onDeactivated calls only the latter.
 */
#include "rtc_3DQuorvexControl.h"

#include <iostream>

// The control fields get their reset values here already, although
// onInitialize resets them before anything reads them.
rtc_3DQuorvexControl::rtc_3DQuorvexControl(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      m_ImgIn_CameraIn("ImgIn_Camera", m_ImgIn_Camera),
      m_ImgIn_CaptureIn("ImgIn_Capture", m_ImgIn_Capture),
      m_ImgIn_CloudIn("ImgIn_Cloud", m_ImgIn_Cloud),
      m_ModeIn_3DSystemIn("ModeIn_3DSystem", m_ModeIn_3DSystem),
      m_StartIn_3DSystemIn("StartIn_3DSystem", m_StartIn_3DSystem),
      m_ImgOut_2dcdp1Out("ImgOut_2dcdp1", m_ImgOut_2dcdp1),
      m_ImgOut_2dcdp2Out("ImgOut_2dcdp2", m_ImgOut_2dcdp2),
      m_Control3DQuorvexServPort("Control3DQuorvexServ"),
      m_ulMaxWidth(640),
      m_ulMaxHeight(480),
      m_uhwBackupCapture(0),
      m_uhwBackupCloud(0),
      m_uhwModeEvent(kModeEvents),
      m_uhwCreateEvent(kCreateEvents),
      m_uhwModeState(MODE_CAMERA),
      m_uhwCreateState(CREATE_IDLE),
      m_uhwWaitCount(0),
      m_ulLastStatus(kNoLastStatus),
      m_ulJobId(0),
      m_uhwCreateEnable(0) {}

RTC::ReturnCode_t rtc_3DQuorvexControl::onInitialize() {
  addInPort("ImgIn_Camera", m_ImgIn_CameraIn);
  addInPort("ImgIn_Capture", m_ImgIn_CaptureIn);
  addInPort("ImgIn_Cloud", m_ImgIn_CloudIn);
  addInPort("ModeIn_3DSystem", m_ModeIn_3DSystemIn);
  addInPort("StartIn_3DSystem", m_StartIn_3DSystemIn);
  addOutPort("ImgOut_2dcdp1", m_ImgOut_2dcdp1Out);
  addOutPort("ImgOut_2dcdp2", m_ImgOut_2dcdp2Out);
  // judgeStatus acknowledges results through this consumer once a provider is connected to the
  // port.
  m_Control3DQuorvexServPort.registerConsumer(
      "Creation3DObjResultStatus",
      "Creation3DObjResultStatusServ::Creation3DObjResultStatus",
      m_Creation3DObjResultStatus);
  addPort(m_Control3DQuorvexServPort);
  std::cout << "onInitialize execution" << std::endl;
  resetControl();
  return RTC::RTC_OK;
}

RTC::ReturnCode_t rtc_3DQuorvexControl::onFinalize() { return RTC::RTC_OK; }

RTC::ReturnCode_t rtc_3DQuorvexControl::onActivated(RTC::UniqueId) {
  std::cout << "onActivated execution" << std::endl;
  resetControl();
  return RTC::RTC_OK;
}

// Leaves the sequence lengths and the wait count to the reset of the next
// onActivated, which runs before any further cycle.
RTC::ReturnCode_t rtc_3DQuorvexControl::onDeactivated(RTC::UniqueId) {
  std::cout << "onDeactivated execution" << std::endl;
  resetStates();
  return RTC::RTC_OK;
}

// An exception raised in the cycle is left to the caller of onExecute.
RTC::ReturnCode_t rtc_3DQuorvexControl::onExecute(RTC::UniqueId) {
  runCycle();
  return RTC::RTC_OK;
}

RTC::ReturnCode_t rtc_3DQuorvexControl::onAborting(RTC::UniqueId) {
  std::cout << "onAborting execution" << std::endl;
  return RTC::RTC_OK;
}

// Touches no control state, nor does onAborting; what an error left behind is cleared by the next
// onActivated.
RTC::ReturnCode_t rtc_3DQuorvexControl::onReset(RTC::UniqueId) {
  std::cout << "onReset execution" << std::endl;
  return RTC::RTC_OK;
}

void rtc_3DQuorvexControl::resetControl() {
  sizeImages(m_ImgIn_Camera, 3);
  sizeImages(m_ImgIn_Capture, 3);
  sizeImages(m_ImgIn_Cloud, 3);
  // Two images each, because writeOutput fills indexes 0 and 1 without checking the length.
  sizeImages(m_ImgOut_2dcdp1, 2);
  sizeImages(m_ImgOut_2dcdp2, 2);
  // copyImages writes indexes 0 to 2 unchecked, so these three sets need their length before the
  // first store.
  sizeImages(m_workImages, 3);
  sizeImages(m_backupCapture, 3);
  sizeImages(m_backupCloud, 3);
  resetStates();
  m_uhwWaitCount = 0;
}

void rtc_3DQuorvexControl::resetStates() {
  m_uhwModeEvent = kModeEvents;
  m_uhwCreateEvent = kCreateEvents;
  m_uhwModeState = MODE_CAMERA;
  m_uhwCreateState = CREATE_IDLE;
  // A code is the upper 16 bits of the status word, at most 0xFFFF, so the first 2 or 0xFFFF after
  // a reset counts as a change.
  m_ulLastStatus = kNoLastStatus;
  m_ulJobId = 0;
  // Clearing the flags is enough to drop a pending backup, since actJudgeResult re-sends only when
  // the flag is 1.
  m_uhwBackupCapture = 0;
  m_uhwBackupCloud = 0;
  // A new "play" is needed after every reset; until then new sets are read but not sent.
  m_uhwCreateEnable = 0;
}
