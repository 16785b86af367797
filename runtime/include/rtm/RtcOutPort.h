// OpenRTM-aist's old header of RTC::OutPort.
#ifndef RTM_RTCOUTPORT_H
#define RTM_RTCOUTPORT_H

#include <rtm/OutPort.h>

#endif
