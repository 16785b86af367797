// The RT-component interfaces and types (stubs and skeletons), generated
// from RTC.idl: RTC::RTObject, RTC::ExecutionContextService,
// RTC::PortService, their profiles, RTC::ReturnCode_t and
// RTC::LifeCycleState.
#ifndef RTM_IDL_RTCSKEL_H
#define RTM_IDL_RTCSKEL_H

#include <rtm/idl/SDOPackageSkel.h>

#include <RTC.hh>

#endif
