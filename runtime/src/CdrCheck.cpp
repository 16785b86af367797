/*
 * Checks whether a buffer of CDR octets has the layout a CORBA TypeCode describes, without
 * building the value. The constructor flattens the TypeCode into m_nodes, with the member indices
 * of structs in m_members; holds() then walks those tables over the buffer through a
 * bounds-checked Reader. A type that compile() cannot follow leaves both tables empty, and holds()
 * accepts every buffer for a shape that is not checked(). Octets left after the value do not
 * affect the answer.
 */
#include <rtm/detail/CdrCheck.h>

#include <cstring>
#include <limits>

namespace RTC {
namespace detail {
namespace {

// Types nest no deeper than this in practice; a deeper (or recursive) type
// is left unchecked.
constexpr int kDeepestType = 32;

// Size and alignment are separate because they can differ: a long double takes 16 octets but is
// aligned to 8.
struct PrimitiveSize {
  CORBA::TCKind kind;
  std::uint32_t octets;
  std::uint32_t align;
};

// clang-format off
// kind                  octets  alignment
constexpr PrimitiveSize kPrimitives[] = {
    {CORBA::tk_octet,      1,  1},
    {CORBA::tk_char,       1,  1},
    {CORBA::tk_boolean,    1,  1},
    {CORBA::tk_short,      2,  2},
    {CORBA::tk_ushort,     2,  2},
    {CORBA::tk_long,       4,  4},
    {CORBA::tk_ulong,      4,  4},
    {CORBA::tk_float,      4,  4},
    {CORBA::tk_longlong,   8,  8},
    {CORBA::tk_ulonglong,  8,  8},
    {CORBA::tk_double,     8,  8},
    {CORBA::tk_longdouble, 16, 8},
};
// clang-format on
static_assert(sizeof(kPrimitives) / sizeof(kPrimitives[0]) == 12, "every fixed-size primitive");

// A null result sends compile() on to the enum, string and constructed kinds.
const PrimitiveSize* primitive(CORBA::TCKind kind) {
  for (const PrimitiveSize& p : kPrimitives) {
    if (p.kind == kind) {
      return &p;
    }
  }
  return nullptr;
}

// a * b, at most the largest 64-bit value.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // Dividing first avoids the overflow being tested for; b is compared with 0 before it becomes
  // the divisor.
  return b != 0 && a > most / b ? most : a * b;
}

// a + b, at most the largest 64-bit value.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  return a > most - b ? most : a + b;
}

}  // namespace

// A cursor over the buffer. Its position never passes length, so left() cannot wrap. Alignment
// counts from data, not from the memory address.
struct CdrShape::Reader {
  const CORBA::Octet* data;
  std::size_t length;
  bool swap;
  std::size_t at = 0;

  std::size_t left() const { return length - at; }

  // Moves to the next multiple of align; false past the end.
  bool alignTo(std::size_t align) {
    // Rounds up: position 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8.
    const std::size_t to = (at + align - 1) / align * align;
    if (to > length) {
      return false;
    }
    at = to;
    return true;
  }
  bool skip(std::size_t octets) {
    if (octets > left()) {
      return false;
    }
    at += octets;
    return true;
  }
  bool readULong(std::uint32_t& value) {
    if (!alignTo(4) || left() < 4) {
      return false;
    }
    // Copied because data + at need not be aligned in memory for a 32-bit load.
    std::memcpy(&value, data + at, 4);
    if (swap) {
      value = __builtin_bswap32(value);
    }
    at += 4;
    return true;
  }
};

CdrShape::CdrShape(CORBA::TypeCode_ptr tc) {
  std::uint32_t root = 0;
  bool followed = false;
  try {
    followed = !CORBA::is_nil(tc) && compile(tc, 0, root);
  } catch (const CORBA::Exception&) {
    followed = false;
  }
  if (!followed) {
    // compile() may have added the nodes of inner types before it failed; they must go, since
    // holds() takes the last node for the root.
    m_nodes.clear();
    m_members.clear();
  }
}

bool CdrShape::compile(CORBA::TypeCode_ptr given, int depth, std::uint32_t& index) {
  if (depth > kDeepestType) {
    return false;
  }
  CORBA::TypeCode_var tc = CORBA::TypeCode::_duplicate(given);
  // Aliases of aliases are unwrapped here and do not count towards the depth.
  while (tc->kind() == CORBA::tk_alias) {
    tc = tc->content_type();
  }
  Node node;
  const CORBA::TCKind kind = tc->kind();
  if (const PrimitiveSize* p = primitive(kind)) {
    node.size = p->octets;
    node.align = p->align;
    node.least = p->octets;
  } else if (kind == CORBA::tk_enum) {
    node.kind = Kind::Enum;
    // For an enum, size is the number of enumerators, the bound walk() holds the value against.
    node.size = tc->member_count();
    node.least = 4;
  } else if (kind == CORBA::tk_string) {
    node.kind = Kind::String;
    // Four octets of length and the closing NUL.
    node.least = 5;
  } else if (kind == CORBA::tk_sequence || kind == CORBA::tk_array) {
    CORBA::TypeCode_var element = tc->content_type();
    std::uint32_t inner = 0;
    if (!compile(element.in(), depth + 1, inner)) {
      return false;
    }
    node.kind = kind == CORBA::tk_sequence ? Kind::Sequence : Kind::Array;
    node.first = inner;
    node.size = kind == CORBA::tk_array ? tc->length() : 0;
    // A lower bound that leaves out padding: an array of 3 doubles needs at least 24 octets, a
    // sequence only its 4-octet count because it may be empty.
    node.least = kind == CORBA::tk_sequence ? 4 : times(node.size, m_nodes[inner].least);
  } else if (kind == CORBA::tk_struct) {
    const CORBA::ULong count = tc->member_count();
    if (count == 0) {
      // No octets, so a count of them would go unchecked.
      return false;
    }
    // Collected locally because compiling a member can append its own run to m_members, while this
    // struct's indices must lie side by side.
    std::vector<std::uint32_t> members(count);
    std::uint64_t least = 0;
    for (CORBA::ULong i = 0; i < count; ++i) {
      CORBA::TypeCode_var member = tc->member_type(i);
      if (!compile(member.in(), depth + 1, members[i])) {
        return false;
      }
      least = plus(least, m_nodes[members[i]].least);
    }
    node.kind = Kind::Struct;
    node.first = static_cast<std::uint32_t>(m_members.size());
    node.count = count;
    node.least = least;
    m_members.insert(m_members.end(), members.begin(), members.end());
  } else {
    return false;
  }
  // Added after its inner types, so the children precede the parent and the root comes last.
  index = static_cast<std::uint32_t>(m_nodes.size());
  m_nodes.push_back(node);
  return true;
}

bool CdrShape::holds(const CORBA::Octet* data, std::size_t length, bool little_endian) const {
  if (!checked()) {
    return true;
  }
  constexpr bool kHostLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  Reader reader{data, length, little_endian != kHostLittle};
  // The last node compiled is the type itself.
  return walk(static_cast<std::uint32_t>(m_nodes.size() - 1), reader);
}

bool CdrShape::walk(std::uint32_t index, Reader& reader) const {
  const Node& node = m_nodes[index];
  switch (node.kind) {
    case Kind::Primitive:
      return reader.alignTo(node.align) && reader.skip(node.size);
    case Kind::Enum: {
      std::uint32_t value = 0;
      return reader.readULong(value) && value < node.size;
    }
    case Kind::String: {
      std::uint32_t octets = 0;
      // Even the empty string has its NUL.
      if (!reader.readULong(octets) || octets == 0 || octets > reader.left()) {
        return false;
      }
      // The length includes the NUL: "abc" is sent with length 4, and its fourth octet must be 0.
      const bool closed = reader.data[reader.at + octets - 1] == 0;
      reader.at += octets;
      return closed;
    }
    case Kind::Sequence:
    case Kind::Array: {
      std::uint32_t count = node.size;
      if (node.kind == Kind::Sequence && !reader.readULong(count)) {
        return false;
      }
      const Node& element = m_nodes[node.first];
      // An empty sequence ends right after its count, without padding towards a first element.
      if (count == 0) {
        return true;
      }
      // Refuses an impossible count before any looping: with 100 octets left and elements of at
      // least 8, a count above 12 fails.
      if (count > reader.left() / element.least) {
        return false;
      }
      // Each primitive's size is a multiple of its alignment, so once the first is aligned the
      // rest follow without gaps and can be skipped as one block.
      if (element.kind == Kind::Primitive) {
        return reader.alignTo(element.align) &&
               reader.skip(static_cast<std::size_t>(count) * element.size);
      }
      for (std::uint32_t i = 0; i < count; ++i) {
        if (!walk(node.first, reader)) {
          return false;
        }
      }
      return true;
    }
    case Kind::Struct:
      for (std::uint32_t i = 0; i < node.count; ++i) {
        if (!walk(m_members[node.first + i], reader)) {
          return false;
        }
      }
      return true;
  }
  return false;
}

}  // namespace detail
}  // namespace RTC
