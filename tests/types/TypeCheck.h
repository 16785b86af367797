// Checks standard data types the way components use them: repository ids,
// encodings, connections within the process and the receiving end of a
// connection from another process, with values made from each type's own
// type code so that every member is set.
#ifndef TESTS_TYPES_TYPECHECK_H
#define TESTS_TYPES_TYPECHECK_H

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <rtm/InPort.h>
#include <rtm/OutPort.h>
#include <rtm/detail/CdrTransport.h>

namespace typecheck {

using Octets = std::vector<CORBA::Octet>;

// A CDR encoding of a value of the type tc describes, in that byte order:
// every number different, sequences of `seed % 3` elements, text that
// names its place.
Octets patterned(CORBA::TypeCode_ptr tc, bool little_endian, unsigned seed);

template <class T>
Octets encoded(const T& value);

// The members of an encoding of a value of that type, as text.
std::string described(CORBA::TypeCode_ptr tc, const Octets& octets, bool little_endian);

// The value's encoding (little-endian), as text.
template <class T>
std::string described(CORBA::TypeCode_ptr tc, const T& value) {
  return described(tc, encoded(value), true);
}

template <class T>
Octets encoded(const T& value) {
  cdrMemoryStream stream;
  stream.setByteSwapFlag(true);
  RTC::detail::cdrMarshal<T>()(stream, &value);
  const auto* p = static_cast<const CORBA::Octet*>(stream.bufPtr());
  return Octets(p, p + stream.bufSize());
}

template <class T>
T decoded(const Octets& octets, bool little_endian) {
  cdrMemoryStream stream(const_cast<CORBA::Octet*>(octets.data()),
                         static_cast<CORBA::ULong>(octets.size()));
  stream.setByteSwapFlag(little_endian);
  T value;
  value <<= stream;
  return value;
}

constexpr unsigned kSeeds[] = {2, 0, 1};

// The type's repository id, and its encoding read back in either byte
// order.
template <class T>
void checkCodec(const char* name, CORBA::TypeCode_ptr tc) {
  SCOPED_TRACE(name);
  EXPECT_EQ(RTC::detail::repositoryId<T>(), std::string("IDL:RTC/") + name + ":1.0");
  for (bool little : {true, false}) {
    for (unsigned seed : kSeeds) {
      const Octets wire = patterned(tc, little, seed);
      EXPECT_EQ(described(tc, decoded<T>(wire, little)), described(tc, wire, little))
          << "seed " << seed << (little ? " little-endian" : " big-endian");
    }
  }
}

// The type on a port pair: its data type, a connection within the process
// (through the storage a connection keeps), and the receiving end of a
// connection from another process, in either byte order.
template <class T>
void checkPorts(const char* name, CORBA::TypeCode_ptr tc) {
  SCOPED_TRACE(name);
  const std::string id = std::string("IDL:RTC/") + name + ":1.0";
  T sent{};
  T got{};
  RTC::OutPort<T> out("out", sent);
  RTC::InPort<T> in("in", got);
  EXPECT_EQ(in.dataType(), id);
  EXPECT_EQ(out.dataType(), id);
  ASSERT_TRUE(out.marshals()) << "no CDR encoding: cannot leave the process";

  ASSERT_TRUE(RTC::connectPorts(out, in));
  for (unsigned seed : kSeeds) {
    const Octets wire = patterned(tc, true, seed);
    const std::string expected = described(tc, wire, true);
    sent = decoded<T>(wire, true);
    ASSERT_TRUE(out.write());
    sent = T{};
    ASSERT_TRUE(in.read());
    EXPECT_EQ(described(tc, got), expected) << "seed " << seed << " within the process";
  }

  RTC::detail::BufferPolicy policy;
  policy.length = 2;
  RTC::detail::InboundConnector<T> inbound(nullptr, policy);
  for (bool little : {true, false}) {
    for (unsigned seed : kSeeds) {
      const Octets wire = patterned(tc, little, seed);
      ASSERT_EQ(inbound.receive(wire.data(), static_cast<CORBA::ULong>(wire.size()), little),
                OpenRTM::PORT_OK);
      EXPECT_EQ(inbound.receive(wire.data(), static_cast<CORBA::ULong>(wire.size() - 1), little),
                OpenRTM::PORT_ERROR)
          << "seed " << seed << " cut short";
      T taken{};
      ASSERT_EQ(inbound.take(taken), RTC::detail::Take::Taken);
      EXPECT_EQ(described(tc, taken), described(tc, wire, little))
          << "seed " << seed << (little ? " little-endian" : " big-endian");
    }
  }
}

}  // namespace typecheck

#define TYPECHECK_CODEC(name) typecheck::checkCodec<RTC::name>(#name, RTC::_tc_##name);
#define TYPECHECK_PORTS(name) typecheck::checkPorts<RTC::name>(#name, RTC::_tc_##name);

#endif
