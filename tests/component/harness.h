// In-process harness of the component tests: one manager per test process
// with a triggered execution context, a subclass that opens the control
// state to the tests, and capture of the component's two streams.
#ifndef QUORVEX_TESTS_COMPONENT_HARNESS_H
#define QUORVEX_TESTS_COMPONENT_HARNESS_H

#include "rtc_3DQuorvexControl.h"

#include <rtm/ExecutionContextBase.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvex_test {

// The component with its control state and logic made public.
class ControlProbe : public rtc_3DQuorvexControl {
 public:
  using rtc_3DQuorvexControl::rtc_3DQuorvexControl;

  using rtc_3DQuorvexControl::decodeCommand;
  using rtc_3DQuorvexControl::dispatch;
  using rtc_3DQuorvexControl::writeOutput;

  using rtc_3DQuorvexControl::m_backupCapture;
  using rtc_3DQuorvexControl::m_backupCloud;
  using rtc_3DQuorvexControl::m_ImgIn_Camera;
  using rtc_3DQuorvexControl::m_ImgIn_Capture;
  using rtc_3DQuorvexControl::m_ImgIn_Cloud;
  using rtc_3DQuorvexControl::m_ImgOut_2dcdp1;
  using rtc_3DQuorvexControl::m_ImgOut_2dcdp2;
  using rtc_3DQuorvexControl::m_uhwBackupCapture;
  using rtc_3DQuorvexControl::m_uhwBackupCloud;
  using rtc_3DQuorvexControl::m_uhwCreateEnable;
  using rtc_3DQuorvexControl::m_uhwCreateEvent;
  using rtc_3DQuorvexControl::m_uhwCreateState;
  using rtc_3DQuorvexControl::m_uhwModeEvent;
  using rtc_3DQuorvexControl::m_uhwModeState;
  using rtc_3DQuorvexControl::m_uhwWaitCount;
  using rtc_3DQuorvexControl::m_ulJobId;
  using rtc_3DQuorvexControl::m_ulLastStatus;
  using rtc_3DQuorvexControl::m_ulMaxHeight;
  using rtc_3DQuorvexControl::m_ulMaxWidth;
  using rtc_3DQuorvexControl::m_workImages;
};

// Implementation id of the probe's factory.
constexpr const char* kProbeId = "ControlProbe";

// Returns the process's manager, started on first use with a triggered
// execution context and both the component's and the probe's factories
// registered.
RTC::Manager& manager();

// Creates a probe through the manager (constructor and onInitialize run).
ControlProbe* createProbe();
// Deletes a component created through the manager.
void deleteComponent(RTC::RTObject_impl* comp);

// Returns the owned execution context of comp.
RTC::ExecutionContextBase& contextOf(RTC::RTObject_impl& comp);

// Redirects std::cout and std::cerr into buffers for its lifetime.
class StreamCapture {
 public:
  StreamCapture();
  ~StreamCapture();
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  // Returns the lines written since construction or the last take, and
  // forgets them.
  std::vector<std::string> takeOut();
  std::vector<std::string> takeErr();

 private:
  std::ostringstream m_out;
  std::ostringstream m_err;
  std::streambuf* m_oldOut;
  std::streambuf* m_oldErr;
};

}  // namespace quorvex_test

#endif
