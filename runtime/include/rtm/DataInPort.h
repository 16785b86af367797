// OpenRTM-aist's name for the header of RTC::InPort.
#ifndef RTM_DATAINPORT_H
#define RTM_DATAINPORT_H

#include <rtm/InPort.h>

#endif
