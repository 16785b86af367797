// The values print shows and inject builds, against omniORB's own encoding
// of the same values (little-endian CDR, as a corba_cdr connection carries
// them).
#include <gtest/gtest.h>

#include <BasicDataType.hh>
#include <ExtendedDataTypes.hh>
#include <InterfaceDataTypes.hh>

#include <string>
#include <vector>

#include "DataValue.h"
#include "Errors.h"

namespace {

// omniORB's streams take their code sets from an initialised ORB.
void initialiseOrb() {
  // A function-local static is initialised once, on the first call, so each encoding can call this
  // without making a second ORB. The ORB_var keeps the reference until the process ends.
  static CORBA::ORB_var orb = [] {
    int argc = 1;
    // ORB_init takes a char**, so the name has to be a writable array and not a string literal.
    char name[] = "data_value_test";
    char* argv[] = {name, nullptr};
    return CORBA::ORB_init(argc, argv);
  }();
}

// Gives the reference octets for a value, using the marshalling operator that omniORB generates
// for its type.
template <class T>
rtctl::Octets encoded(const T& value) {
  initialiseOrb();
  cdrMemoryStream stream;
  // True selects little-endian whatever the byte order of the host. It has to be set before the
  // value is marshalled, since octets already written are not swapped afterwards.
  stream.setByteSwapFlag(true);
  value >>= stream;
  const auto* begin = static_cast<const std::uint8_t*>(stream.bufPtr());
  // The stream owns its buffer and goes away on return, so the octets are copied out.
  return rtctl::Octets(begin, begin + stream.bufSize());
}

RTC::CameraImage image(CORBA::UShort width, CORBA::UShort height, const char* format) {
  RTC::CameraImage one;
  one.tm.sec = 0;
  one.tm.nsec = 0;
  one.width = width;
  one.height = height;
  one.bpp = 24;
  one.format = format;
  one.fDiv = 0.5;
  // 24 bits per pixel are 3 octets, so 2x1 gives 6 octets and 3x2 gives 18, the counts expected in
  // the line below. The cast widens the product to ULong. The pixels themselves are never
  // assigned, because only their number is shown.
  one.pixels.length(static_cast<CORBA::ULong>(width) * height * 3);
  return one;
}

TEST(DataValues, EachTypeIsShownAsALine) {
  RTC::TimedString text;
  text.tm.sec = 1;
  text.tm.nsec = 2;
  text.data = "capture";
  RTC::TimedLong number;
  number.tm.sec = 12;
  number.tm.nsec = 500;
  number.data = -4242;
  RTC::TimedDoubleSeq reals;
  reals.tm.sec = 1;
  reals.tm.nsec = 0;
  reals.data.length(2);
  reals.data[0] = 1.5;
  reals.data[1] = -2;
  RTC::TimedPose2D pose;
  pose.tm.sec = 3;
  pose.tm.nsec = 4;
  pose.data.position.x = 1;
  pose.data.position.y = 2.25;
  pose.data.heading = 0.5;
  RTC::MultiCameraImages set;
  set.tm.sec = 7;
  set.tm.nsec = 8;
  set.images.length(2);
  set.images[0] = image(2, 1, "rgb");
  set.images[1] = image(3, 2, "");
  RTC::TimedOctetSeq octets;
  octets.tm.sec = 0;
  octets.tm.nsec = 0;
  octets.data.length(40);

  // Nanoseconds are padded to nine digits, so 12 s and 500 ns read 12.000000500. A TimedString
  // shows its text alone, without the time. The last two cases reuse the 12 octets of the
  // TimedLong: an unknown type gets only a size, and as a TimedDoubleSeq they fail because -4242
  // stands where the length belongs and would mean 4294963054 elements with no octets left.
  const struct {
    const char* type;
    rtctl::Octets value;
    std::string line;
  } cases[] = {
      {"IDL:RTC/TimedString:1.0", encoded(text), "capture"},
      {"IDL:RTC/TimedLong:1.0", encoded(number), "tm=12.000000500 data=-4242"},
      {"IDL:RTC/TimedDoubleSeq:1.0", encoded(reals), "tm=1.000000000 data=[1.5 -2]"},
      {"IDL:RTC/TimedPose2D:1.0", encoded(pose),
       "tm=3.000000004 data={position={x=1 y=2.25} heading=0.5}"},
      {"IDL:RTC/TimedOctetSeq:1.0", encoded(octets), "tm=0.000000000 data=<40 octets>"},
      {"IDL:RTC/MultiCameraImages:1.0", encoded(set),
       "7.000000008  2 images: 2x1 24 bpp rgb (6 octets), 3x2 24 bpp (no format) (18 octets)"},
      {"IDL:Elsewhere/Thing:1.0", encoded(number), "<a value of 12 octets>"},
      {"IDL:RTC/TimedDoubleSeq:1.0", encoded(number),
       "<12 octets that hold no IDL:RTC/TimedDoubleSeq:1.0>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtctl::describeValue(c.type, c.value), c.line) << c.type;
  }
}

TEST(DataValues, LongSequencesShowTheirFirstElementsAndTheirCount) {
  RTC::TimedLongSeq many;
  many.tm.sec = 0;
  many.tm.nsec = 0;
  many.data.length(20);
  for (CORBA::ULong i = 0; i < 20; ++i) {
    many.data[i] = static_cast<CORBA::Long>(i);
  }
  // Sixteen elements are shown, 0 to 15, and the count at the end is that of the whole sequence,
  // not of the four left out.
  EXPECT_EQ(rtctl::describeValue("IDL:RTC/TimedLongSeq:1.0", encoded(many)),
            "tm=0.000000000 data=[0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ... 20 in all]");
}

TEST(DataValues, TextBecomesTheValueOmniOrbWouldEncode) {
  RTC::TimedString text;
  text.tm.sec = 5;
  text.tm.nsec = 6;
  text.data = "play";
  // The last two arguments are the seconds and nanoseconds of the time stamp. Comparing octets
  // checks them together with the data, the alignment and the string's length and terminating
  // zero.
  EXPECT_EQ(rtctl::valueFromText("IDL:RTC/TimedString:1.0", "play", 5, 6), encoded(text));
  RTC::TimedDouble real;
  real.tm.sec = 5;
  real.tm.nsec = 6;
  // A quarter is exact in binary, so the octets do not depend on how the text is rounded.
  real.data = -0.25;
  EXPECT_EQ(rtctl::valueFromText("IDL:RTC/TimedDouble:1.0", "-0.25", 5, 6), encoded(real));
  RTC::TimedShort small;
  small.tm.sec = 5;
  small.tm.nsec = 6;
  // The lowest value a short can hold, so a range check that is off by one would refuse it.
  small.data = -32768;
  EXPECT_EQ(rtctl::valueFromText("IDL:RTC/TimedShort:1.0", "-32768", 5, 6), encoded(small));
  RTC::TimedBoolean flag;
  flag.tm.sec = 5;
  flag.tm.nsec = 6;
  flag.data = true;
  EXPECT_EQ(rtctl::valueFromText("IDL:RTC/TimedBoolean:1.0", "true", 5, 6), encoded(flag));
}

TEST(DataValues, TextThatIsNoValueOfTheTypeIsRefused) {
  // The numbers sit just outside their range: 2147483648 is one above the largest long, 256 one
  // above the largest octet, and 1e39 is beyond a float's 3.4e38. "nan" is refused although a
  // double could hold it. The sequence, pose, wide string, image and unknown types are refused
  // whatever the text.
  const struct {
    const char* type;
    const char* text;
  } cases[] = {
      {"IDL:RTC/TimedLong:1.0", "x"},          {"IDL:RTC/TimedLong:1.0", "2147483648"},
      {"IDL:RTC/TimedLong:1.0", ""},           {"IDL:RTC/TimedOctet:1.0", "256"},
      {"IDL:RTC/TimedULong:1.0", "-1"},        {"IDL:RTC/TimedBoolean:1.0", "yes"},
      {"IDL:RTC/TimedChar:1.0", "ab"},         {"IDL:RTC/TimedFloat:1.0", "1e39"},
      {"IDL:RTC/TimedDouble:1.0", "nan"},      {"IDL:RTC/TimedLongSeq:1.0", "1"},
      {"IDL:RTC/TimedWString:1.0", "w"},       {"IDL:RTC/MultiCameraImages:1.0", "x"},
      {"IDL:RTC/TimedPose2D:1.0", "1"},        {"IDL:Elsewhere/Thing:1.0", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(rtctl::valueFromText(c.type, c.text, 0, 0), rtctl::Failure)
        << c.type << " from '" << c.text << "'";
  }
}

}  // namespace
