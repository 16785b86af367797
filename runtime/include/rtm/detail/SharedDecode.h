// Decoding a value that lies in memory shared with its writer (a segment of
// the shared_memory interface type), so that image pixels are not copied:
// the decoded value's pixel sequences borrow the segment's octets (release
// flag false) and the connection keeps the segment leased until the value's
// reader lets it go (see Lease in Connector.h). Other parts of a value, and
// values of other types, are decoded as from any CDR stream. Every length
// is checked against the octets left before anything is allocated for it.
#ifndef RTM_DETAIL_SHAREDDECODE_H
#define RTM_DETAIL_SHAREDDECODE_H

#include <cstddef>
#include <cstring>

#include <omniORB4/CORBA.h>

#include <rtm/detail/Storage.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

namespace RTC {
namespace detail {

// A CDR stream over octets that stay in place while it reads them.
class RegionInput : public cdrMemoryStream {
 public:
  RegionInput(const CORBA::Octet* data, CORBA::ULong length, bool little_endian)
      : cdrMemoryStream(const_cast<CORBA::Octet*>(data), length) {
    setByteSwapFlag(little_endian);
  }
  // The next count octets, read past; MARSHAL when fewer are left.
  const CORBA::Octet* borrow(CORBA::ULong count) {
    if (count > left()) {
      throw CORBA::MARSHAL();
    }
    const CORBA::Octet* at = static_cast<const CORBA::Octet*>(pd_inb_mkr);
    skipInput(count);
    return at;
  }
  std::size_t left() const {
    return static_cast<std::size_t>(static_cast<const char*>(pd_inb_end) -
                                    static_cast<const char*>(pd_inb_mkr));
  }
};

// Any other type: decoded by the decoding rule of Storage.h; borrows
// nothing (false).
template <class T>
inline bool decodeShared(T& value, RegionInput& in) {
  decodeInto(value, in);
  return false;
}

// A string into dst's own buffer when that is long enough.
inline void decodeString(CORBA::String_member& dst, RegionInput& in) {
  CORBA::ULong length = 0;
  length <<= in;
  const char* text = reinterpret_cast<const char*>(in.borrow(length));
  if (length == 0 || text[length - 1] != '\0' || std::strlen(text) != length - 1) {
    throw CORBA::MARSHAL();
  }
  char* to = dst.inout();
  if (to != nullptr && to != _CORBA_String_helper::empty_string && std::strlen(to) >= length - 1) {
    std::memcpy(to, text, length);
    return;
  }
  dst = CORBA::string_dup(text);
}

inline bool decodeShared(RTC::CameraImage& image, RegionInput& in) {
  image.tm <<= in;
  image.width <<= in;
  image.height <<= in;
  image.bpp <<= in;
  decodeString(image.format, in);
  image.fDiv <<= in;
  CORBA::ULong count = 0;
  count <<= in;
  const CORBA::Octet* pixels = in.borrow(count);
  image.pixels.replace(count, count, const_cast<CORBA::Octet*>(pixels), false);
  return count != 0;
}

// The fewest octets an image takes: time, three shorts, a string of one
// octet, its double (aligned) and the pixel count.
constexpr std::size_t kLeastImageOctets = 8 + 6 + 4 + 1 + 8 + 4;

inline bool decodeShared(RTC::MultiCameraImages& set, RegionInput& in) {
  set.tm <<= in;
  CORBA::ULong count = 0;
  count <<= in;
  if (count > in.left() / kLeastImageOctets) {
    throw CORBA::MARSHAL();
  }
  resizeImages(set.images, count);
  bool borrowed = false;
  for (CORBA::ULong i = 0; i < count; ++i) {
    borrowed = decodeShared(set.images[i], in) || borrowed;
  }
  return borrowed;
}

}  // namespace detail
}  // namespace RTC

#endif
