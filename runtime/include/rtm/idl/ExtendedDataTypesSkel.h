// The geometry, motion and colour types (RTC::Point2D, RTC::Pose3D,
// RTC::TimedVelocity2D, ...), generated from ExtendedDataTypes.idl.
#ifndef RTM_IDL_EXTENDEDDATATYPESSKEL_H
#define RTM_IDL_EXTENDEDDATATYPESSKEL_H

#include <rtm/idl/BasicDataTypeSkel.h>

#include <ExtendedDataTypes.hh>

#endif
