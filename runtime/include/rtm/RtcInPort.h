// OpenRTM-aist's old header of RTC::InPort.
#ifndef RTM_RTCINPORT_H
#define RTM_RTCINPORT_H

#include <rtm/InPort.h>

#endif
