// Checking, before anything is decoded, that octets can hold one value of a
// type. omniORB's decoding takes a sequence count up to the number of
// octets left (one element per octet) and builds that many elements before
// it finds the octets end: one 32 MiB put of RTC::MultiCameraImages whose
// image count fills the message would make it construct ~33 M images.
//
// A CdrShape is compiled once per type from its type code and follows the
// encoding without allocating: each sequence count is held against the
// octets left divided by its element's smallest encoding, each string
// length against the octets left and its closing NUL, each enumerator
// against its enumeration; alignment counts from the first octet. Octets
// that pass can make a decoding allocate only what the value they encode
// needs. A type whose encoding it cannot follow (any, union, object
// reference, value type, wide characters, fixed point, a recursive type)
// gets an unchecked shape, which passes every octet sequence to omniORB's
// own checks.
#ifndef RTM_DETAIL_CDRCHECK_H
#define RTM_DETAIL_CDRCHECK_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <omniORB4/CORBA.h>

// The Any insertions of the data types, through which a type's code is
// found: operators declared after the template below would not be.
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

namespace RTC {
namespace detail {

class CdrShape {
 public:
  // An unchecked shape.
  CdrShape() = default;
  // The shape of values of type tc; unchecked when tc is nil or a type the
  // check cannot follow.
  explicit CdrShape(CORBA::TypeCode_ptr tc);

  // False when data (length octets, the byte order given) cannot hold one
  // value; always true when unchecked. Octets after the value are allowed,
  // as omniORB's decoding allows them.
  bool holds(const CORBA::Octet* data, std::size_t length, bool little_endian) const;
  bool checked() const { return !m_nodes.empty(); }

 private:
  enum class Kind : std::uint8_t { Primitive, Enum, String, Sequence, Array, Struct };
  struct Node {
    Kind kind = Kind::Primitive;
    // Primitive: its octets (and alignment); Enum: the enumerators; Array:
    // the elements.
    std::uint32_t size = 0;
    std::uint32_t align = 1;
    // The fewest octets an encoding takes, padding aside.
    std::uint64_t least = 0;
    // Sequence, Array: the element's node; Struct: the first member's
    // index in m_members, of count.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  struct Reader;

  // Appends the node of tc and returns its index; false when the check
  // cannot follow tc.
  bool compile(CORBA::TypeCode_ptr tc, int depth, std::uint32_t& index);
  bool walk(std::uint32_t index, Reader& reader) const;

  std::vector<Node> m_nodes;
  std::vector<std::uint32_t> m_members;
};

template <class T>
auto typeCodeOf(int)
    -> decltype(std::declval<CORBA::Any&>() <<= std::declval<const T&>(), CORBA::TypeCode_ptr()) {
  CORBA::Any any;
  any <<= T();
  return any.type();
}

template <class T>
CORBA::TypeCode_ptr typeCodeOf(long) {
  return CORBA::TypeCode::_nil();
}

// The shape of T's encoding, compiled at the first call; unchecked for a
// type whose Any insertion is not declared before this header.
template <class T>
const CdrShape& cdrShape() {
  static const CdrShape shape{CORBA::TypeCode_var(typeCodeOf<T>(0)).in()};
  return shape;
}

}  // namespace detail
}  // namespace RTC

#endif
