// The scenario file reader: what it refuses, with which line and message, and
// the values it reads from provider words, quoted tokens and image items.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Script.h"

namespace {

using scenario::Directive;
using scenario::DirectiveKind;
using scenario::ScriptError;

// Runs text through scenario::parseScript from an in-memory stream and checks the directives and
// the error it fills in. Whole files go through parse, which passes on the reader's result; single
// lines go through parseOne, which adds the end of line and expects exactly one directive.
// Refusals are driven by a table, and the other cases compare provider words, unescaped text and
// image fields with exact values.
bool parse(const std::string& text, std::vector<Directive>& directives, ScriptError& error) {
  std::istringstream in(text);
  return scenario::parseScript(in, directives, error);
}

// EXPECT is used because gtest's ASSERT macros need a void function. A failed parse therefore
// carries on, and the default Directive keeps directives[0] from being read out of an empty
// vector.
Directive parseOne(const std::string& line) {
  std::vector<Directive> directives;
  ScriptError error;
  EXPECT_TRUE(parse(line + "\n", directives, error)) << error.message;
  EXPECT_EQ(directives.size(), 1u);
  return directives.empty() ? Directive() : directives[0];
}

struct Refusal {
  const char* line;
  const char* message;
};

// Each line follows two good lines, a blank line and a comment, so the fault
// is always on line 5.
// clang-format off
const Refusal kRefusals[] = {
    // line                            message
    {"jump",                           "unknown directive 'jump'"},
    {"Activate",                       "unknown directive 'Activate'"},
    {"activate now",                   "'activate' takes 0 arguments, not 1"},
    {"cycle 0",                        "cycle count '0' is not a number from 1 to 1000000"},
    {"cycle -1",                       "cycle count '-1' is not a number from 1 to 1000000"},
    {"cycle 2 3",                      "'cycle' takes 1 argument, not 2"},
    {"mode",                           "'mode' takes 1 argument, not 0"},
    {"start play now",                 "'start' takes 1 argument, not 2"},
    {"mode \"camera",                  "unterminated quoted token"},
    {"mode \"cam\\era\"",              "unknown escape \\e"},
    {"mode \"\\x4\"",                  "\\x needs two hex digits"},
    {"mode \"a\"b",                    "a quoted token must end at a blank"},
    {"camera 4x",                      "image '4x' does not start with WIDTHxHEIGHT"},
    {"camera 65536x1",                 "image '65536x1' does not start with WIDTHxHEIGHT"},
    {"camera 4x4,bpp",                 "image item 'bpp' is not key=value"},
    {"camera 4x4,bpp=65536",           "bpp '65536' is not a number from 0 to 65535"},
    {"camera 4x4,px=-1",               "px '-1' is not a number from 0 to 16777216"},
    {"camera 4x4,fdiv=x",              "fdiv 'x' is not a finite number"},
    {"camera 4x4,fdiv=inf",            "fdiv 'inf' is not a finite number"},
    {"camera 4x4,label=",              "an image label cannot be empty"},
    {"camera 4x4,depth=3",             "unknown image item 'depth'"},
    {"camera 4000x4000",               "image '4000x4000' needs px=, its 48000000 octets are over the limit of 16777216"},
    {"provider",                       "'provider' needs at least one answer"},
    {"provider 4294967296",            "provider answer '4294967296' is not a 32-bit number, CODE:JOB in hex or raise"},
    {"provider 1:10000",               "provider answer '1:10000' is not a 32-bit number, CODE:JOB in hex or raise"},
    {"provider 0xg",                   "provider answer '0xg' is not a 32-bit number, CODE:JOB in hex or raise"},
    {"provider Raise",                 "provider answer 'Raise' is not a 32-bit number, CODE:JOB in hex or raise"},
    {"service dead",                   "service 'dead' is not nil, live, gone or unreachable"},
    {"ack maybe",                      "ack 'maybe' is not ok or raise"},
    {"output ImgOut_2dcdp3 on",        "output 'ImgOut_2dcdp3' is not ImgOut_2dcdp1 or ImgOut_2dcdp2"},
    {"output ImgOut_2dcdp1 yes",       "output switch 'yes' is not on or off"},
    {"output ImgOut_2dcdp1",           "'output' takes 2 arguments, not 1"},
};
// clang-format on

TEST(ScriptTest, RefusesAFaultyLineNamingItAndKeepsTheLinesBefore) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.line);
    std::vector<Directive> directives;
    ScriptError error;
    EXPECT_FALSE(parse(std::string("activate\ncycle\n\n  # comment\n") + r.line +
                           "\ncycle\n",
                       directives, error));
    EXPECT_EQ(error.line, 5);
    EXPECT_EQ(error.message, r.message);
    EXPECT_EQ(directives.size(), 2u);
  }
}

TEST(ScriptTest, ReadsProviderWordsAsNumbersCodeJobPairsOrRaise) {
  // Words without a prefix or a colon are decimal, so 17 is seventeen while 0x10 is sixteen. A
  // CODE:JOB pair puts CODE in the upper 16 bits and JOB in the lower: 1:7 gives 0x00010007, and
  // FFFF:fffe gives the same word as 0xFFFFFFFE. Hex digits may be in either case.
  const Directive d =
      parseOne("provider 0 4294967295 0xFFFFFFFE 0x10 1:7 ffff:0 FFFF:fffe raise 17");
  ASSERT_EQ(d.kind, DirectiveKind::Provider);
  // clang-format off
  const scenario::ProviderAnswer expected[] = {
      {false, 0}, {false, 0xFFFFFFFFu}, {false, 0xFFFFFFFEu}, {false, 0x10},
      {false, 0x00010007}, {false, 0xFFFF0000u}, {false, 0xFFFFFFFEu}, {true, 0},
      {false, 17},
  };
  // clang-format on
  ASSERT_EQ(d.answers.size(), sizeof(expected) / sizeof(expected[0]));
  // The size check above must be fatal, since this loop indexes expected with positions taken from
  // d.answers.
  for (std::size_t i = 0; i < d.answers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.answers[i].raises, expected[i].raises);
    EXPECT_EQ(d.answers[i].word, expected[i].word);
  }
}

TEST(ScriptTest, QuotedTokensHoldBlanksAndEscapes) {
  struct Case {
    const char* line;
    // A std::string, not a char pointer, because one expected value holds a zero octet: A, 0xff, 0
    // and z, built with an explicit length of 4 where a C string would end after 2.
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
      // line                                text
      {"mode camera",                        "camera"},
      {"mode \t camera \r",                  "camera"},
      {"mode \"\"",                          ""},
      {"mode \" camera \"",                  " camera "},
      {"mode \"stored data\"",               "stored data"},
      {"mode \"a\\\\b\\\"c\"",               "a\\b\"c"},
      {"mode \"camera\\n\\r\\t\"",           "camera\n\r\t"},
      {"mode \"\\x41\\xff\\x00z\"",          std::string("A\xff\0z", 4)},
      {"mode a\"b",                          "a\"b"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The trailing carriage return must vanish like a blank, while a quote after the first
    // character of an unquoted token, as in a"b, stays as text.
    const Directive d = parseOne(c.line);
    EXPECT_EQ(d.kind, DirectiveKind::Mode);
    EXPECT_EQ(d.text, c.text);
  }
}

TEST(ScriptTest, ImagesTakeDefaultsAndLabelsCountSetsOverTheWholeFile) {
  std::vector<Directive> directives;
  ScriptError error;
  ASSERT_TRUE(parse("capture 2x3\nmode camera\ncloud\n"
                    "camera \"4x5,bpp=32,px=7,fdiv=2.5,fmt=a b,label=P\" 1x1 1x1 1x1 "
                    "1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 "
                    "1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1\n",
                    directives, error))
      << error.message;
  ASSERT_EQ(directives.size(), 4u);
  const scenario::ScriptImage& first = directives[0].images.at(0);
  EXPECT_EQ(first.width, 2);
  EXPECT_EQ(first.height, 3);
  EXPECT_EQ(first.bpp, 24);
  // Without px= the size follows from the dimensions: 2 x 3 pixels of 24 bits are 144 bits, or 18
  // octets.
  EXPECT_EQ(first.pixelOctets, 18u);
  EXPECT_EQ(first.fDiv, 0.0);
  EXPECT_EQ(first.format, "rgb");
  EXPECT_EQ(first.label, "1a");
  // cloud without images still uses up a set number: capture is set 1, cloud set 2 and camera set
  // 3, while mode takes none.
  EXPECT_TRUE(directives[2].images.empty());
  const std::vector<scenario::ScriptImage>& set = directives[3].images;
  ASSERT_EQ(set.size(), 28u);
  EXPECT_EQ(set[0].bpp, 32);
  // px= replaces the computed size; 4 x 5 pixels of 32 bits would give 80.
  EXPECT_EQ(set[0].pixelOctets, 7u);
  EXPECT_EQ(set[0].fDiv, 2.5);
  EXPECT_EQ(set[0].format, "a b");
  EXPECT_EQ(set[0].label, "P");
  // The explicit label P does not shift the letters: the second image is b although 3a is never
  // used.
  EXPECT_EQ(set[1].label, "3b");
  EXPECT_EQ(set[25].label, "3z");
  // After z the letters go on in pairs, like spreadsheet columns: index 25 is z, 26 is aa, 27 is
  // ab.
  EXPECT_EQ(set[26].label, "3aa");
  EXPECT_EQ(set[27].label, "3ab");
}

}  // namespace
