// OpenRTM-aist's old header of the component base: RTC::RtcBase
// (RTC::RTObject_impl) and RTC::DataFlowComponentBase.
#ifndef RTM_RTCBASE_H
#define RTM_RTCBASE_H

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#endif
