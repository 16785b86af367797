// The device data types (RTC::CameraImage, RTC::MultiCameraImages,
// RTC::RangeData, RTC::GPSData, ...), generated from InterfaceDataTypes.idl.
#ifndef RTM_IDL_INTERFACEDATATYPESSKEL_H
#define RTM_IDL_INTERFACEDATATYPESSKEL_H

#include <rtm/idl/ExtendedDataTypesSkel.h>

#include <InterfaceDataTypes.hh>

#endif
