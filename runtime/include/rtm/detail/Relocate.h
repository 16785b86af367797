// Moving and copying data values between variables. omniORB's generated
// types have no move operations, so each type carried by the data ports gets
// its own relocate, which hands over the buffers and leaves the source empty
// but valid, and the image types get a copy that copies pixels as one block.
#ifndef RTM_DETAIL_RELOCATE_H
#define RTM_DETAIL_RELOCATE_H

#include <cstring>
#include <utility>

#include <omniORB4/CORBA.h>

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

namespace RTC {
namespace detail {

// Any other type: its own move assignment (a copy when it has none).
template <class T>
inline void relocate(T& dst, T& src) {
  dst = std::move(src);
}

// Hands src's buffer to dst; copies only a buffer src does not own.
template <class Seq>
inline void relocateSequence(Seq& dst, Seq& src) {
  if (!src.release()) {
    dst = src;
    return;
  }
  CORBA::ULong max = src.maximum();
  CORBA::ULong len = src.length();
  dst.replace(max, len, src.get_buffer(true), true);
}

inline void relocateString(CORBA::String_member& dst, CORBA::String_member& src) {
  std::swap(dst.inout(), src.inout());
}

inline void relocate(RTC::Time& dst, RTC::Time& src) { dst = src; }

inline void relocate(RTC::TimedString& dst, RTC::TimedString& src) {
  dst.tm = src.tm;
  relocateString(dst.data, src.data);
}

inline void relocate(RTC::CameraImage& dst, RTC::CameraImage& src) {
  dst.tm = src.tm;
  dst.width = src.width;
  dst.height = src.height;
  dst.bpp = src.bpp;
  relocateString(dst.format, src.format);
  dst.fDiv = src.fDiv;
  relocateSequence(dst.pixels, src.pixels);
}

inline void relocate(RTC::MultiCameraImages& dst, RTC::MultiCameraImages& src) {
  dst.tm = src.tm;
  relocateSequence(dst.images, src.images);
}

// Copying a data value into a fresh variable. omniORB's generated copy
// operations copy an octet sequence one octet at a time, which is an order of
// magnitude slower than a block copy for image pixels; the image types copy
// their pixels as one block.
template <class T>
inline void duplicate(T& dst, const T& src) {
  dst = src;
}

template <class Seq>
inline void duplicateOctets(Seq& dst, const Seq& src) {
  const CORBA::ULong len = src.length();
  dst.length(len);
  if (len != 0) {
    std::memcpy(dst.get_buffer(), src.get_buffer(), len);
  }
}

inline void duplicate(RTC::CameraImage& dst, const RTC::CameraImage& src) {
  dst.tm = src.tm;
  dst.width = src.width;
  dst.height = src.height;
  dst.bpp = src.bpp;
  dst.format = src.format;
  dst.fDiv = src.fDiv;
  duplicateOctets(dst.pixels, src.pixels);
}

inline void duplicate(RTC::MultiCameraImages& dst, const RTC::MultiCameraImages& src) {
  dst.tm = src.tm;
  const CORBA::ULong n = src.images.length();
  dst.images.length(n);
  for (CORBA::ULong i = 0; i < n; ++i) {
    duplicate(dst.images[i], src.images[i]);
  }
}

}  // namespace detail
}  // namespace RTC

#endif
