// Copying and exchanging data values while keeping their storage. A
// connection keeps a fixed set of values and circulates their buffers: a
// write copies into a value that held an earlier one, and a read exchanges
// the reader's variable with the buffered value, so in steady use nothing
// is allocated or freed. omniORB's generated types have no move or swap
// operations and copy octet sequences one octet at a time, so the types the
// ports carry in bulk get their own operations here.
//
// Reuse rule: a buffer is reused for a value when it is owned by the
// variable (never memory the variable merely borrows) and the value needs
// between half and all of it; otherwise it is replaced by a buffer of the
// value's size. So storage is at most twice what the value in it needs.
//
// Decoding rule, for values that arrive as octets (from another process,
// over any transport): decodeInto decodes into storage that held an
// earlier value and then brings it under the reuse rule, because omniORB's
// decoding reuses any buffer long enough, grows a short one to twice its
// length and leaves the elements past a shorter length holding theirs. A
// type without operations of its own here is decoded into emptied storage,
// so it holds exactly what omniORB allocates for the value. A decoding that
// fails empties the storage: a refused value leaves nothing behind.
#ifndef RTM_DETAIL_STORAGE_H
#define RTM_DETAIL_STORAGE_H

#include <algorithm>
#include <cstring>
#include <utility>

#include <omniORB4/CORBA.h>

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

namespace RTC {
namespace detail {

// Any other type: its own copy assignment, swap and nothing to forget.

// Copies src into dst, reusing dst's storage where it can.
template <class T>
inline void assign(T& dst, const T& src) {
  dst = src;
}

// Swaps the contents of a and b without copying their buffers.
template <class T>
inline void exchange(T& a, T& b) {
  using std::swap;
  swap(a, b);
}

// Drops, without freeing, every buffer value holds but does not own, so
// that storage handed over by a reader is never written or freed by the
// connection.
template <class T>
inline void forgetBorrowed(T&) {}

// Swaps everything two sequences hold: buffer, length, maximum, ownership.
template <class Seq>
inline void exchangeSequence(Seq& a, Seq& b) {
  const CORBA::ULong aMax = a.maximum();
  const CORBA::ULong aLen = a.length();
  const CORBA::Boolean aOwns = a.release();
  auto* aBuf = a.NP_data();
  const CORBA::ULong bMax = b.maximum();
  const CORBA::ULong bLen = b.length();
  const CORBA::Boolean bOwns = b.release();
  auto* bBuf = b.NP_data();
  // Neither replace may free the buffer it hands over.
  a.NP_norelease();
  b.NP_norelease();
  a.replace(bMax, bLen, bBuf, bOwns);
  b.replace(aMax, aLen, aBuf, aOwns);
}

template <class Seq>
inline void forgetBorrowedSequence(Seq& seq) {
  if (!seq.release()) {
    seq.replace(0, 0, nullptr, true);
  }
}

// True when seq owns a buffer it may reuse for len elements.
template <class Seq>
inline bool fits(const Seq& seq, CORBA::ULong len) {
  const CORBA::ULong max = seq.maximum();
  return seq.release() && seq.NP_data() != nullptr && len <= max && max / 2 <= len;
}

// Gives seq len elements, reusing its buffer when it fits; the elements'
// values are undefined afterwards.
template <class Seq>
inline void resizeSequence(Seq& seq, CORBA::ULong len) {
  if (fits(seq, len)) {
    seq.length(len);
    return;
  }
  Seq fresh;
  if (len != 0) {
    fresh.replace(len, len, Seq::allocbuf(len), true);
  }
  exchangeSequence(seq, fresh);
}

template <class Seq>
inline void assignOctets(Seq& dst, const Seq& src) {
  const CORBA::ULong len = src.length();
  resizeSequence(dst, len);
  if (len != 0) {
    std::memcpy(dst.NP_data(), src.NP_data(), len);
  }
}

// Copies into dst's own buffer when that is long enough.
inline void assignString(CORBA::String_member& dst, const CORBA::String_member& src) {
  const char* from = src.in();
  char* to = dst.inout();
  if (from != nullptr && to != nullptr) {
    if (std::strcmp(to, from) == 0) {
      return;
    }
    if (to != _CORBA_String_helper::empty_string && std::strlen(to) >= std::strlen(from)) {
      std::strcpy(to, from);
      return;
    }
  }
  dst = src;
}

inline void exchangeString(CORBA::String_member& a, CORBA::String_member& b) {
  std::swap(a.inout(), b.inout());
}

inline void assign(RTC::TimedString& dst, const RTC::TimedString& src) {
  dst.tm = src.tm;
  assignString(dst.data, src.data);
}

inline void exchange(RTC::TimedString& a, RTC::TimedString& b) {
  std::swap(a.tm, b.tm);
  exchangeString(a.data, b.data);
}

inline void assign(RTC::CameraImage& dst, const RTC::CameraImage& src) {
  dst.tm = src.tm;
  dst.width = src.width;
  dst.height = src.height;
  dst.bpp = src.bpp;
  assignString(dst.format, src.format);
  dst.fDiv = src.fDiv;
  assignOctets(dst.pixels, src.pixels);
}

inline void exchange(RTC::CameraImage& a, RTC::CameraImage& b) {
  std::swap(a.tm, b.tm);
  std::swap(a.width, b.width);
  std::swap(a.height, b.height);
  std::swap(a.bpp, b.bpp);
  exchangeString(a.format, b.format);
  std::swap(a.fDiv, b.fDiv);
  exchangeSequence(a.pixels, b.pixels);
}

inline void forgetBorrowed(RTC::CameraImage& image) { forgetBorrowedSequence(image.pixels); }

// Frees the format and the pixels of image.
inline void releaseImage(RTC::CameraImage& image) {
  CORBA::String_member noFormat;
  exchangeString(image.format, noFormat);
  decltype(image.pixels) noPixels;
  exchangeSequence(image.pixels, noPixels);
}

using ImageList = decltype(RTC::MultiCameraImages::images);

// Gives list count images. A reused buffer frees the storage of the images
// beyond count; a new one takes over the storage of the images it keeps.
inline void resizeImages(ImageList& list, CORBA::ULong count) {
  if (fits(list, count)) {
    RTC::CameraImage* images = list.NP_data();
    for (CORBA::ULong i = count; i < list.maximum(); ++i) {
      releaseImage(images[i]);
    }
    list.length(count);
    return;
  }
  ImageList fresh;
  if (count != 0) {
    fresh.replace(count, count, ImageList::allocbuf(count), true);
    if (list.release()) {
      const CORBA::ULong kept = std::min(count, list.length());
      for (CORBA::ULong i = 0; i < kept; ++i) {
        exchange(fresh[i], list[i]);
      }
    }
  }
  exchangeSequence(list, fresh);
}

inline void assign(RTC::MultiCameraImages& dst, const RTC::MultiCameraImages& src) {
  if (&dst == &src) {
    return;
  }
  dst.tm = src.tm;
  const CORBA::ULong count = src.images.length();
  resizeImages(dst.images, count);
  for (CORBA::ULong i = 0; i < count; ++i) {
    assign(dst.images[i], src.images[i]);
  }
}

inline void exchange(RTC::MultiCameraImages& a, RTC::MultiCameraImages& b) {
  std::swap(a.tm, b.tm);
  exchangeSequence(a.images, b.images);
}

inline void forgetBorrowed(RTC::MultiCameraImages& set) {
  if (!set.images.release()) {
    forgetBorrowedSequence(set.images);
    return;
  }
  RTC::CameraImage* images = set.images.NP_data();
  for (CORBA::ULong i = 0; images != nullptr && i < set.images.maximum(); ++i) {
    forgetBorrowed(images[i]);
  }
}

// Frees the storage of value, which is left default. (omniORB's
// assignment keeps a sequence's buffer, so the value is made anew.)
template <class T>
inline void release(T& value) {
  value.~T();
  ::new (static_cast<void*>(&value)) T();
}

// Replaces the octet buffer of seq by one of its length when the reuse rule
// would not keep it for that length.
template <class Seq>
inline void fitOctets(Seq& seq) {
  const CORBA::ULong len = seq.length();
  if (!seq.release() || seq.maximum() == 0 || fits(seq, len)) {
    return;
  }
  Seq fresh;
  if (len != 0) {
    fresh.replace(len, len, Seq::allocbuf(len), true);
    std::memcpy(fresh.NP_data(), seq.NP_data(), len);
  }
  exchangeSequence(seq, fresh);
}

// Types with operations of their own: decoded in place, then fitted.
inline void fitDecoded(RTC::TimedString&) {}
inline void fitDecoded(RTC::CameraImage& image) { fitOctets(image.pixels); }
inline void fitDecoded(RTC::MultiCameraImages& set) {
  resizeImages(set.images, set.images.length());
  for (CORBA::ULong i = 0; i < set.images.length(); ++i) {
    fitDecoded(set.images[i]);
  }
}

template <class T>
inline auto decodeKeeping(T& storage, cdrStream& stream, int)
    -> decltype(fitDecoded(storage), void()) {
  storage <<= stream;
  fitDecoded(storage);
}

template <class T>
inline void decodeKeeping(T& storage, cdrStream& stream, long) {
  release(storage);
  storage <<= stream;
}

// Decodes one value from stream into storage by the decoding rule. Throws
// what omniORB's decoding throws, with storage emptied.
template <class T>
inline void decodeInto(T& storage, cdrStream& stream) {
  try {
    decodeKeeping(storage, stream, 0);
  } catch (...) {
    release(storage);
    throw;
  }
}

}  // namespace detail
}  // namespace RTC

#endif
