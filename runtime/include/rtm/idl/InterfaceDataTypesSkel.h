// RTC::CameraImage, RTC::MulticameraImageList and RTC::MultiCameraImages,
// generated from InterfaceDataTypes.idl.
#ifndef RTM_IDL_INTERFACEDATATYPESSKEL_H
#define RTM_IDL_INTERFACEDATATYPESSKEL_H

#include <rtm/idl/BasicDataTypeSkel.h>

#include <InterfaceDataTypes.hh>

#endif
