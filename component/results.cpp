#include "rtc_3DQuorvexControl.h"

#include <iostream>

namespace {

constexpr CORBA::ULong kCodeCompleted = 2;
constexpr CORBA::ULong kCodeFailed = 0xFFFF;

}  // namespace

// m_ulLastStatus is updated after the judgement, so judgeStatus compares with
// the code of the previous poll that got an answer.
CORBA::UShort rtc_3DQuorvexControl::pollResult() {
  const CORBA::ULong w = getResultStatus();
  CORBA::UShort r = NO_CHANGE;
  if (w != NO_ANSWER) {
    const CORBA::ULong code = w >> 16;
    const CORBA::ULong job = w & 0xFFFF;
    r = judgeStatus(code, job);
    m_ulLastStatus = code;
  }
  if (r != NO_CHANGE) {
    return r;
  }
  const CORBA::UShort t = countDown();
  if (t != NO_CHANGE) {
    return t;
  }
  return checkBackupImage();
}

// An exception from the acknowledgement leaves the cycle here, before the
// caller records the code or dispatches the event.
CORBA::UShort rtc_3DQuorvexControl::judgeStatus(CORBA::ULong code,
                                                CORBA::ULong job) {
  if (code <= 1) {
    m_ulJobId = job;
  }
  if (code == kCodeCompleted) {
    if (m_ulLastStatus == kCodeCompleted || m_ulJobId != job) {
      return NO_CHANGE;
    }
    std::cout << "3D images creation completion!!!" << std::endl;
    m_Creation3DObjResultStatus->ReqCreation3DObjResultStatus(0);
    return EV_RESULT_OK;
  }
  if (code == kCodeFailed) {
    if (m_ulLastStatus == kCodeFailed) {
      return NO_CHANGE;
    }
    std::cout << "Failed to create the 3D images-object!!!" << std::endl;
    m_Creation3DObjResultStatus->ReqCreation3DObjResultStatus(0);
    return EV_RESULT_NG;
  }
  return NO_CHANGE;
}

// The provider is not told of a time-out.
CORBA::UShort rtc_3DQuorvexControl::countDown() {
  if (m_uhwWaitCount == 0) {
    return NO_CHANGE;
  }
  --m_uhwWaitCount;
  if (m_uhwWaitCount != 0) {
    return NO_CHANGE;
  }
  std::cout << "Failed to create the 3D images-object!" << std::endl;
  return EV_RESULT_NG;
}

CORBA::UShort rtc_3DQuorvexControl::checkBackupImage() {
  if (m_uhwModeState == MODE_CAPTURE && m_ImgIn_CaptureIn.isNew()) {
    return EV_NEW_CAPTURE;
  }
  if (m_uhwModeState == MODE_CLOUD && m_ImgIn_CloudIn.isNew()) {
    return EV_NEW_CLOUD;
  }
  return NO_CHANGE;
}

// Only the backup of the current mode is re-sent; camera mode never re-sends.
CORBA::UShort rtc_3DQuorvexControl::actJudgeResult() {
  reportAction("Judge the result of image creation", m_uhwCreateEvent,
               m_uhwCreateState);
  CORBA::UShort r = CREATE_IDLE;
  if (m_uhwModeState <= MODE_CLOUD && m_uhwCreateEnable == 1) {
    if (m_uhwModeState == MODE_CAPTURE && m_uhwBackupCapture == 1) {
      r = recreate(m_backupCapture, 0);
    } else if (m_uhwModeState == MODE_CLOUD && m_uhwBackupCloud == 1) {
      r = recreate(m_backupCloud, 1);
    }
  }
  reportResult(r);
  return r;
}

// A failure or time-out ends the wait as a completion does and adds its own
// report.
CORBA::UShort rtc_3DQuorvexControl::actJudgeError() {
  const CORBA::UShort r = actJudgeResult();
  reportAction("Judge the error of image creation", m_uhwCreateEvent,
               m_uhwCreateState);
  reportResult(r);
  return r;
}

CORBA::UShort rtc_3DQuorvexControl::actBackupCapture() {
  return backupFrom("Back up the image of capture", m_ImgIn_CaptureIn,
                    m_ImgIn_Capture, m_backupCapture, m_uhwBackupCapture);
}

CORBA::UShort rtc_3DQuorvexControl::actBackupCloud() {
  return backupFrom("Back up the image of cloud", m_ImgIn_CloudIn,
                    m_ImgIn_Cloud, m_backupCloud, m_uhwBackupCloud);
}

// While creation is disabled the set is read and dropped, and the backup and
// its flag stay as they were. An invalid set clears the flag but leaves the
// earlier backup's images in place.
CORBA::UShort rtc_3DQuorvexControl::backupFrom(
    const char* headline, RTC::InPort<RTC::MultiCameraImages>& port,
    const RTC::MultiCameraImages& set, RTC::MultiCameraImages& backup,
    CORBA::UShort& flag) {
  reportAction(headline, m_uhwCreateEvent, m_uhwCreateState);
  port.read();
  if (m_uhwModeState <= MODE_CLOUD && m_uhwCreateEnable == 1) {
    flag = storeImages(backup, set) ? 1 : 0;
  }
  reportResult(NO_CHANGE);
  return NO_CHANGE;
}

// The backup goes straight to the outputs, not through m_workImages. The job
// tracking carries over, so the new job is judged complete only after the
// provider has reported its number with code 0 or 1.
CORBA::UShort rtc_3DQuorvexControl::recreate(const RTC::MultiCameraImages& set,
                                             CORBA::UShort which) {
  const bool a = writeOutput(m_ImgOut_2dcdp1, set, 0);
  const bool b = writeOutput(m_ImgOut_2dcdp2, set, 1);
  if (!(a && b)) {
    return CREATE_IDLE;
  }
  m_uhwWaitCount = kWaitPolls;
  std::cout << "Recreate the 3D image" << std::endl;
  (which == 0 ? m_uhwBackupCapture : m_uhwBackupCloud) = 0;
  return NO_CHANGE;
}
