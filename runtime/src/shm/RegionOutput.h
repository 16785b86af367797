// A CDR stream that marshals straight into a fixed region (a segment's
// payload), so a value's octets are written once, where the reader finds
// them. A value that does not fit raises CORBA::MARSHAL; the region is
// written up to there. The region must start 8-aligned, as a segment's
// payload does: omniORB aligns by address.
#ifndef RTM_BUNDLED_SHM_REGIONOUTPUT_H
#define RTM_BUNDLED_SHM_REGIONOUTPUT_H

#include <cstddef>
#include <cstring>

#include <omniORB4/CORBA.h>

namespace RTC {
namespace detail {
namespace shm {

class RegionOutput : public cdrMemoryStream {
 public:
  RegionOutput(unsigned char* begin, std::size_t size, bool little_endian) : m_begin(begin) {
    setByteSwapFlag(little_endian);
    pd_outb_mkr = begin;
    pd_outb_end = begin + size;
  }
  ~RegionOutput() override {
    // The base class knows nothing of the region.
    pd_outb_mkr = pd_outb_end = bufPtr();
  }

  // The octets marshalled.
  std::size_t written() const {
    return static_cast<std::size_t>(static_cast<unsigned char*>(pd_outb_mkr) - m_begin);
  }

  void put_octet_array(const CORBA::Octet* b, int size, omni::alignment_t align) override {
    unsigned char* at = reserve(align, static_cast<std::size_t>(size));
    std::memcpy(at, b, static_cast<std::size_t>(size));
    pd_outb_mkr = at + size;
  }
  CORBA::Boolean reserveOutputSpaceForPrimitiveType(omni::alignment_t, std::size_t) override {
    throw CORBA::MARSHAL();
  }
  CORBA::Boolean maybeReserveOutputSpace(omni::alignment_t align, std::size_t required) override {
    reserve(align, required);
    return 1;
  }
  CORBA::Boolean checkOutputOverrun(CORBA::ULong item_size, CORBA::ULong items,
                                    omni::alignment_t align) override {
    // True when they fit.
    const omni::ptr_arith_t at = omni::align_to(outMkr(), align);
    return at <= outEnd() && std::size_t(item_size) * items <= outEnd() - at;
  }
  CORBA::ULong currentOutputPtr() const override { return static_cast<CORBA::ULong>(written()); }

 private:
  // The aligned place for size octets; MARSHAL past the region.
  unsigned char* reserve(omni::alignment_t align, std::size_t size) {
    const omni::ptr_arith_t at = omni::align_to(outMkr(), align);
    if (at > outEnd() || size > outEnd() - at) {
      throw CORBA::MARSHAL();
    }
    return reinterpret_cast<unsigned char*>(at);
  }

  unsigned char* m_begin;
};

}  // namespace shm
}  // namespace detail
}  // namespace RTC

#endif
