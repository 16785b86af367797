// coil's string helpers, above all stringTo, which configuration parameters
// go through: what each type makes of the texts a user types.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <coil/stringutil.h>

namespace {

// Converts text into a T and prints the outcome as "fail" or the value.
template <typename T>
std::string convert(const char* text) {
  // A failed conversion returns here as "fail", so a broken text and a wrong value both show up as
  // a plain string mismatch in the table.
  T value{};
  if (!coil::stringTo(value, text)) {
    return "fail";
  }
  return coil::otos(value);
}

// Holding each convert<T> as a std::function lets rows of different types share one array; type is
// only a label for the trace.
struct Case {
  const char* type;
  std::function<std::string(const char*)> convert;
  const char* text;
  const char* result;
};

// Numbers are read from the front and stop at the first character that does not fit: "3.7" as an
// int gives 3, "0x10" as a double gives 0. Values out of range fail, but "-1" as unsigned wraps to
// 4294967295.
TEST(StringTo, ReadsOneValueOfTheTypeAndIgnoresTheRest) {
  // clang-format off
  const Case cases[] = {
      {"int",      convert<int>,            "777",          "777"},
      {"int",      convert<int>,            "abc",          "fail"},
      {"int",      convert<int>,            "12abc",        "12"},
      {"int",      convert<int>,            "3.7",          "3"},
      {"int",      convert<int>,            " 42",          "42"},
      {"int",      convert<int>,            "",             "fail"},
      {"int",      convert<int>,            "99999999999",  "fail"},
      {"int",      convert<int>,            "-5",           "-5"},
      {"double",   convert<double>,         "1e3",          "1000"},
      {"double",   convert<double>,         "0x10",         "0"},
      {"double",   convert<double>,         "nan",          "fail"},
      {"double",   convert<double>,         "1e400",        "fail"},
      {"float",    convert<float>,          "1e40",         "fail"},
      {"bool",     convert<bool>,           "1",            "1"},
      {"bool",     convert<bool>,           "0",            "0"},
      {"bool",     convert<bool>,           "1x",           "1"},
      {"bool",     convert<bool>,           "true",         "fail"},
      {"bool",     convert<bool>,           "2",            "fail"},
      {"bool",     convert<bool>,           "-1",           "fail"},
      {"unsigned", convert<unsigned>,       "-1",           "4294967295"},
      {"unsigned", convert<unsigned>,       "4294967296",   "fail"},
      {"short",    convert<short>,          "-129",         "-129"},
      {"char",     convert<char>,           "xyz",          "x"},
      {"long",     convert<long>,           "0x1F",         "0"},
      {"string",   convert<std::string>,    "hello world ", "hello world "},
      {"string",   convert<std::string>,    "",             ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " from '" + c.text + "'");
    EXPECT_EQ(c.convert(c.text), c.result);
  }
  // A null text fails even for a string, whereas the empty text in the table converts to an empty
  // string.
  int untouched = 7;
  EXPECT_FALSE(coil::stringTo(untouched, nullptr));
  std::string text;
  EXPECT_FALSE(coil::stringTo(text, nullptr));
}

TEST(StringUtil, SplitTrimsPiecesAndKeepsEmptyOnesUnlessAsked) {
  EXPECT_EQ(coil::split(" a , b,,c ", ","), (coil::vstring{"a", "b", "", "c"}));
  EXPECT_EQ(coil::split(" a , b,,c ", ",", true), (coil::vstring{"a", "b", "c"}));
  // The delimiter counts as a whole; splitting at single colons would leave an empty piece between
  // a and b.
  EXPECT_EQ(coil::split("a::b", "::"), (coil::vstring{"a", "b"}));
  EXPECT_TRUE(coil::split("", ",").empty());

  // normalize changes its argument and also returns the result, so both are checked. Outer blanks
  // go, the inner one stays.
  std::string word = "  MiXed Case \t";
  EXPECT_EQ(coil::normalize(word), "mixed case");
  EXPECT_EQ(word, "mixed case");

  // A substring test, yes before no.
  EXPECT_TRUE(coil::toBool("yes", "YES", "NO"));
  EXPECT_FALSE(coil::toBool("No", "YES", "NO"));
  // "NOYES" contains both words, and the yes word wins.
  EXPECT_TRUE(coil::toBool("NOYES", "YES", "NO"));
  // "off" contains neither word, so the result is the default: true unless the fourth argument
  // says otherwise.
  EXPECT_TRUE(coil::toBool("off", "YES", "NO"));
  EXPECT_FALSE(coil::toBool("off", "YES", "NO", false));

  std::string path = "a.b.c";
  // The return value is the number of replacements, one for each of the two dots.
  EXPECT_EQ(coil::replaceString(path, ".", "::"), 2);
  EXPECT_EQ(path, "a::b::c");
  EXPECT_EQ(coil::unescape(coil::escape("tab\there \"q\" \\")), "tab\there \"q\" \\");
  EXPECT_EQ(coil::escape("a\nb"), "a\\nb");
  // The first of two equal entries is kept: keeping the last x would give "y, x, z".
  EXPECT_EQ(coil::flatten(coil::unique_sv({"x", "y", "x", "z"})), "x, y, z");
}

}  // namespace
