#include "DataValue.h"

#include <BasicDataType.hh>
#include <ExtendedDataTypes.hh>
#include <InterfaceDataTypes.hh>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "Errors.h"

namespace rtctl {
namespace {

// The data types of the standard IDL files that travel on ports: every
// struct that starts with a time stamp.
// clang-format off
constexpr std::array<const CORBA::TypeCode_ptr*, 74> kStandardTypes{{
    &RTC::_tc_TimedState, &RTC::_tc_TimedShort, &RTC::_tc_TimedLong,
    &RTC::_tc_TimedUShort, &RTC::_tc_TimedULong, &RTC::_tc_TimedFloat,
    &RTC::_tc_TimedDouble, &RTC::_tc_TimedChar, &RTC::_tc_TimedWChar,
    &RTC::_tc_TimedBoolean, &RTC::_tc_TimedOctet, &RTC::_tc_TimedString,
    &RTC::_tc_TimedWString, &RTC::_tc_TimedShortSeq, &RTC::_tc_TimedLongSeq,
    &RTC::_tc_TimedUShortSeq, &RTC::_tc_TimedULongSeq, &RTC::_tc_TimedFloatSeq,
    &RTC::_tc_TimedDoubleSeq, &RTC::_tc_TimedCharSeq, &RTC::_tc_TimedWCharSeq,
    &RTC::_tc_TimedBooleanSeq, &RTC::_tc_TimedOctetSeq, &RTC::_tc_TimedStringSeq,
    &RTC::_tc_TimedWStringSeq,
    &RTC::_tc_TimedRGBColour, &RTC::_tc_TimedPoint2D, &RTC::_tc_TimedVector2D,
    &RTC::_tc_TimedPose2D, &RTC::_tc_TimedVelocity2D, &RTC::_tc_TimedAcceleration2D,
    &RTC::_tc_TimedPoseVel2D, &RTC::_tc_TimedSize2D, &RTC::_tc_TimedGeometry2D,
    &RTC::_tc_TimedCovariance2D, &RTC::_tc_TimedPointCovariance2D, &RTC::_tc_TimedCarlike,
    &RTC::_tc_TimedSpeedHeading2D, &RTC::_tc_TimedPoint3D, &RTC::_tc_TimedVector3D,
    &RTC::_tc_TimedOrientation3D, &RTC::_tc_TimedPose3D, &RTC::_tc_TimedVelocity3D,
    &RTC::_tc_TimedAngularVelocity3D, &RTC::_tc_TimedAcceleration3D, &RTC::_tc_TimedAngularAcceleration3D,
    &RTC::_tc_TimedPoseVel3D, &RTC::_tc_TimedSize3D, &RTC::_tc_TimedGeometry3D,
    &RTC::_tc_TimedCovariance3D, &RTC::_tc_TimedSpeedHeading3D, &RTC::_tc_TimedOAP,
    &RTC::_tc_TimedQuaternion,
    &RTC::_tc_ActArrayActuatorPos, &RTC::_tc_ActArrayActuatorSpeed, &RTC::_tc_ActArrayActuatorCurrent,
    &RTC::_tc_ActArrayState, &RTC::_tc_CameraImage, &RTC::_tc_Fiducials,
    &RTC::_tc_GPSData, &RTC::_tc_GripperState, &RTC::_tc_INSData,
    &RTC::_tc_LimbState, &RTC::_tc_Hypotheses2D, &RTC::_tc_Hypotheses3D,
    &RTC::_tc_Features, &RTC::_tc_MultiCameraImages, &RTC::_tc_Path2D,
    &RTC::_tc_Path3D, &RTC::_tc_PointCloud, &RTC::_tc_PanTiltAngles,
    &RTC::_tc_PanTiltState, &RTC::_tc_RangeData, &RTC::_tc_IntensityData,
}};
// clang-format on
static_assert(kStandardTypes.size() == 25 + 28 + 21,
              "BasicDataType, ExtendedDataTypes and InterfaceDataTypes");

constexpr const char* kTimeId = "IDL:RTC/Time:1.0";
constexpr const char* kStringId = "IDL:RTC/TimedString:1.0";
constexpr const char* kImagesId = "IDL:RTC/MultiCameraImages:1.0";
// Elements of a sequence or an array shown before the rest is counted.
constexpr CORBA::ULong kShownElements = 16;

class Truncated : public std::exception {};
class Unshown : public std::exception {};

// Little-endian CDR, each value aligned on its size from the first octet.
class Reader {
 public:
  explicit Reader(const Octets& octets) : m_octets(octets) {}

  std::uint64_t unsignedOf(std::size_t size) {
    m_at = (m_at + size - 1) / size * size;
    if (m_at + size > m_octets.size()) {
      throw Truncated();
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      value |= static_cast<std::uint64_t>(m_octets[m_at + i]) << (8 * i);
    }
    m_at += size;
    return value;
  }
  std::string text(std::size_t length) {
    if (length > m_octets.size() - m_at) {
      throw Truncated();
    }
    std::string out(reinterpret_cast<const char*>(m_octets.data() + m_at), length);
    m_at += length;
    return out;
  }
  bool atEnd() const { return m_at == m_octets.size(); }

 private:
  const Octets& m_octets;
  std::size_t m_at = 0;
};

class Writer {
 public:
  void unsignedOf(std::uint64_t value, std::size_t size) {
    m_octets.resize((m_octets.size() + size - 1) / size * size, 0);
    for (std::size_t i = 0; i < size; ++i) {
      m_octets.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
  void text(const std::string& value) {
    unsignedOf(value.size() + 1, 4);
    m_octets.insert(m_octets.end(), value.begin(), value.end());
    m_octets.push_back(0);
  }
  Octets take() { return std::move(m_octets); }

 private:
  Octets m_octets;
};

CORBA::TypeCode_var unaliased(CORBA::TypeCode_ptr tc) {
  CORBA::TypeCode_var type = CORBA::TypeCode::_duplicate(tc);
  while (type->kind() == CORBA::tk_alias) {
    type = type->content_type();
  }
  return type;
}

template <class To, class From>
To bitsAs(From bits) {
  static_assert(sizeof(To) == sizeof(From), "same size");
  To value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string number(double value) {
  std::ostringstream out;
  out.precision(std::numeric_limits<double>::max_digits10 - 2);
  out << value;
  return out.str();
}

std::string timeText(std::uint64_t seconds, std::uint64_t nanoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%09llu", static_cast<unsigned long long>(seconds),
                static_cast<unsigned long long>(nanoseconds));
  return text;
}

void show(CORBA::TypeCode_ptr tc, Reader& in, std::string& out);

void showElements(CORBA::TypeCode_ptr element, CORBA::ULong count, Reader& in, std::string& out) {
  CORBA::TypeCode_var type = unaliased(element);
  if (type->kind() == CORBA::tk_octet) {
    in.text(count);
    out += "<" + std::to_string(count) + " octets>";
    return;
  }
  out += "[";
  for (CORBA::ULong i = 0; i < count; ++i) {
    std::string item;
    show(type.in(), in, item);
    if (i < kShownElements) {
      out += (i == 0 ? "" : " ") + item;
    }
  }
  if (count > kShownElements) {
    out += " ... " + std::to_string(count) + " in all";
  }
  out += "]";
}

// The members of a struct, "name=value" each; the top level without braces.
void showMembers(CORBA::TypeCode_ptr tc, Reader& in, std::string& out) {
  for (CORBA::ULong i = 0; i < tc->member_count(); ++i) {
    CORBA::TypeCode_var member = tc->member_type(i);
    out += (i == 0 ? "" : " ") + std::string(tc->member_name(i)) + "=";
    show(member.in(), in, out);
  }
}

void show(CORBA::TypeCode_ptr tc, Reader& in, std::string& out) {
  CORBA::TypeCode_var type = unaliased(tc);
  switch (type->kind()) {
    case CORBA::tk_struct:
      if (std::strcmp(type->id(), kTimeId) == 0) {
        const std::uint64_t sec = in.unsignedOf(4);
        out += timeText(sec, in.unsignedOf(4));
        return;
      }
      out += "{";
      showMembers(type.in(), in, out);
      out += "}";
      return;
    case CORBA::tk_sequence: {
      const auto count = static_cast<CORBA::ULong>(in.unsignedOf(4));
      CORBA::TypeCode_var element = type->content_type();
      showElements(element.in(), count, in, out);
      return;
    }
    case CORBA::tk_array: {
      CORBA::TypeCode_var element = type->content_type();
      showElements(element.in(), type->length(), in, out);
      return;
    }
    case CORBA::tk_string: {
      const std::uint64_t length = in.unsignedOf(4);
      if (length == 0) {
        throw Truncated();
      }
      out += "\"" + in.text(length - 1) + "\"";
      in.text(1);
      return;
    }
    case CORBA::tk_enum: {
      const std::uint64_t value = in.unsignedOf(4);
      out += value < type->member_count() ? type->member_name(static_cast<CORBA::ULong>(value))
                                          : std::to_string(value);
      return;
    }
    case CORBA::tk_boolean: out += in.unsignedOf(1) != 0 ? "true" : "false"; return;
    case CORBA::tk_char: out += "'" + std::string(1, static_cast<char>(in.unsignedOf(1))) + "'"; return;
    case CORBA::tk_octet: out += std::to_string(in.unsignedOf(1)); return;
    case CORBA::tk_short: out += std::to_string(static_cast<std::int16_t>(in.unsignedOf(2))); return;
    case CORBA::tk_ushort: out += std::to_string(in.unsignedOf(2)); return;
    case CORBA::tk_long: out += std::to_string(static_cast<std::int32_t>(in.unsignedOf(4))); return;
    case CORBA::tk_ulong: out += std::to_string(in.unsignedOf(4)); return;
    case CORBA::tk_longlong: out += std::to_string(static_cast<std::int64_t>(in.unsignedOf(8))); return;
    case CORBA::tk_ulonglong: out += std::to_string(in.unsignedOf(8)); return;
    case CORBA::tk_float:
      out += number(bitsAs<float>(static_cast<std::uint32_t>(in.unsignedOf(4))));
      return;
    case CORBA::tk_double: out += number(bitsAs<double>(in.unsignedOf(8))); return;
    default:
      // Wide characters need the connection's code set, which a memory
      // stream of CDR does not carry.
      throw Unshown();
  }
}

std::string describeImages(Reader& in) {
  const std::uint64_t sec = in.unsignedOf(4);
  std::string out = timeText(sec, in.unsignedOf(4));
  const std::uint64_t count = in.unsignedOf(4);
  out += "  " + std::to_string(count) + (count == 1 ? " image" : " images");
  for (std::uint64_t i = 0; i < count; ++i) {
    in.unsignedOf(4);
    in.unsignedOf(4);
    const std::uint64_t width = in.unsignedOf(2);
    const std::uint64_t height = in.unsignedOf(2);
    const std::uint64_t bpp = in.unsignedOf(2);
    const std::uint64_t length = in.unsignedOf(4);
    std::string format = length > 0 ? in.text(length) : std::string();
    format.resize(std::strlen(format.c_str()));
    in.unsignedOf(8);
    const std::uint64_t pixels = in.unsignedOf(4);
    in.text(pixels);
    out += (i == 0 ? ": " : ", ") + std::to_string(width) + "x" + std::to_string(height) + " " +
           std::to_string(bpp) + " bpp " + (format.empty() ? "(no format)" : format) + " (" +
           std::to_string(pixels) + " octets)";
  }
  return out;
}

}  // namespace

CORBA::TypeCode_ptr standardType(const std::string& repositoryId) {
  for (const CORBA::TypeCode_ptr* tc : kStandardTypes) {
    if (repositoryId == (*tc)->id()) {
      return *tc;
    }
  }
  return CORBA::TypeCode::_nil();
}

std::string describeValue(const std::string& repositoryId, const Octets& value) {
  const std::string size = std::to_string(value.size()) + " octets";
  CORBA::TypeCode_ptr tc = standardType(repositoryId);
  if (CORBA::is_nil(tc)) {
    return "<a value of " + size + ">";
  }
  Reader in(value);
  try {
    if (repositoryId == kStringId) {
      in.unsignedOf(4);
      in.unsignedOf(4);
      const std::uint64_t length = in.unsignedOf(4);
      std::string text = length > 0 ? in.text(length) : std::string();
      text.resize(std::strlen(text.c_str()));
      return text;
    }
    if (repositoryId == kImagesId) {
      return describeImages(in);
    }
    std::string out;
    showMembers(unaliased(tc).in(), in, out);
    return out;
  } catch (const Truncated&) {
    return "<" + size + " that hold no " + repositoryId + ">";
  } catch (const Unshown&) {
    return "<a value of " + size + " with wide characters, not shown>";
  }
}

namespace {

[[noreturn]] void refuse(const std::string& repositoryId, const std::string& why) {
  throw Failure("cannot make " + repositoryId + " from text: " + why);
}

// text as a whole number within [low, high].
long long wholeNumber(const std::string& repositoryId, const std::string& text, long long low,
                      long long high) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high) {
    refuse(repositoryId, "'" + text + "' is no whole number from " + std::to_string(low) +
                             " to " + std::to_string(high));
  }
  return value;
}

unsigned long long unsignedNumber(const std::string& repositoryId, const std::string& text,
                                  unsigned long long high) {
  if (!text.empty() && text[0] == '-') {
    refuse(repositoryId, "'" + text + "' is negative");
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno == ERANGE || value > high) {
    refuse(repositoryId, "'" + text + "' is no whole number from 0 to " + std::to_string(high));
  }
  return value;
}

double realNumber(const std::string& repositoryId, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value)) {
    refuse(repositoryId, "'" + text + "' is no finite number");
  }
  return value;
}

void writeData(CORBA::TypeCode_ptr tc, const std::string& repositoryId, const std::string& text,
               Writer& out) {
  CORBA::TypeCode_var type = unaliased(tc);
  switch (type->kind()) {
    case CORBA::tk_string: out.text(text); return;
    case CORBA::tk_boolean:
      if (text != "true" && text != "false" && text != "1" && text != "0") {
        refuse(repositoryId, "'" + text + "' is none of true, false, 1, 0");
      }
      out.unsignedOf(text == "true" || text == "1" ? 1 : 0, 1);
      return;
    case CORBA::tk_char:
      if (text.size() != 1) {
        refuse(repositoryId, "'" + text + "' is not one character");
      }
      out.unsignedOf(static_cast<unsigned char>(text[0]), 1);
      return;
    case CORBA::tk_octet: out.unsignedOf(unsignedNumber(repositoryId, text, 255), 1); return;
    case CORBA::tk_short:
      out.unsignedOf(static_cast<std::uint16_t>(wholeNumber(repositoryId, text, -32768, 32767)), 2);
      return;
    case CORBA::tk_ushort: out.unsignedOf(unsignedNumber(repositoryId, text, 65535), 2); return;
    case CORBA::tk_long:
      out.unsignedOf(static_cast<std::uint32_t>(wholeNumber(repositoryId, text, -2147483648LL,
                                                            2147483647LL)),
                     4);
      return;
    case CORBA::tk_ulong: out.unsignedOf(unsignedNumber(repositoryId, text, 4294967295ULL), 4); return;
    case CORBA::tk_float: {
      const double value = realNumber(repositoryId, text);
      if (std::fabs(value) > std::numeric_limits<float>::max()) {
        refuse(repositoryId, "'" + text + "' is beyond a float's range");
      }
      out.unsignedOf(bitsAs<std::uint32_t>(static_cast<float>(value)), 4);
      return;
    }
    case CORBA::tk_double: out.unsignedOf(bitsAs<std::uint64_t>(realNumber(repositoryId, text)), 8); return;
    default:
      refuse(repositoryId, "its data is not one number, boolean, character or string");
  }
}

}  // namespace

Octets valueFromText(const std::string& repositoryId, const std::string& text,
                     std::uint32_t seconds, std::uint32_t nanoseconds) {
  CORBA::TypeCode_ptr tc = standardType(repositoryId);
  if (CORBA::is_nil(tc)) {
    refuse(repositoryId, "a type rtctl does not know");
  }
  CORBA::TypeCode_var type = unaliased(tc);
  CORBA::TypeCode_var first = type->member_count() > 0 ? type->member_type(0) : nullptr;
  if (type->member_count() != 2 || std::strcmp(unaliased(first.in())->id(), kTimeId) != 0) {
    refuse(repositoryId, "its data is not one number, boolean, character or string");
  }
  Writer out;
  out.unsignedOf(seconds, 4);
  out.unsignedOf(nanoseconds, 4);
  CORBA::TypeCode_var data = type->member_type(1);
  writeData(data.in(), repositoryId, text, out);
  return out.take();
}

}  // namespace rtctl
