// RTC::Time and the timed basic types (RTC::TimedLong, RTC::TimedDoubleSeq,
// ...), generated from BasicDataType.idl.
#ifndef RTM_IDL_BASICDATATYPESKEL_H
#define RTM_IDL_BASICDATATYPESKEL_H

#include <omniORB4/CORBA.h>

#include <BasicDataType.hh>

#endif
