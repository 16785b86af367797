// OpenRTM-aist's old header of the manager.
#ifndef RTM_RTCMANAGER_H
#define RTM_RTCMANAGER_H

#include <rtm/Manager.h>

#endif
