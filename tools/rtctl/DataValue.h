// Values of data ports as the octets a corba_cdr connection carries: one
// value of the port's type in little-endian CDR, aligned from its first
// octet. print shows them as a line, inject builds them from text.
#ifndef RTCTL_DATAVALUE_H
#define RTCTL_DATAVALUE_H

#include <omniORB4/CORBA.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rtctl {

using Octets = std::vector<std::uint8_t>;

// The TypeCode of the standard data type with repository id (e.g.
// "IDL:RTC/TimedLong:1.0"), or nil for a type rtctl does not know.
CORBA::TypeCode_ptr standardType(const std::string& repositoryId);

// One value as a line: a TimedString its text; a MultiCameraImages its time,
// its image count and each image's size and format; any other known type
// its fields ("tm=12.000000500 data=42"); an unknown one its size. A value
// whose octets do not hold its type says so.
std::string describeValue(const std::string& repositoryId, const Octets& value);

// The value of type repositoryId made from text, stamped with time
// (seconds, nanoseconds): the types whose data is one number, boolean,
// character or string. Throws Failure for any other type, or text that is
// no such value.
Octets valueFromText(const std::string& repositoryId, const std::string& text,
                     std::uint32_t seconds, std::uint32_t nanoseconds);

}  // namespace rtctl

#endif
