// RTC::Time and RTC::TimedString, generated from BasicDataType.idl.
#ifndef RTM_IDL_BASICDATATYPESKEL_H
#define RTM_IDL_BASICDATATYPESKEL_H

#include <omniORB4/CORBA.h>

#include <BasicDataType.hh>

#endif
