// OpenRTM::DataFlowComponent and OpenRTM::ExtTrigExecutionContextService
// (stubs and skeletons), generated from OpenRTM.idl.
#ifndef RTM_IDL_OPENRTMSKEL_H
#define RTM_IDL_OPENRTMSKEL_H

#include <rtm/idl/RTCSkel.h>

#include <OpenRTM.hh>

#endif
