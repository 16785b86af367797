// rtctl's paths, options and values, as users type them.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "Errors.h"
#include "Path.h"

namespace rtctl {
namespace {

// One path as typed and the parts parsePath must split it into. An empty portName means the path
// names no port, and ownerText is then empty too.
struct PathCase {
  const char* text;
  const char* host;
  int port;
  std::vector<Name> names;
  const char* portName;
  const char* ownerText;
};

TEST(RtctlPath, ParsesAsToolsWriteThem) {
  // A path without a port number gets 2809. Doubled and trailing slashes add no elements, so
  // "//h//a.host_cxt/" yields the single name a.host_cxt. The first colon after an element ends
  // its name and later ones belong to the port: "Comp0.rtc:a:b" gives port "a:b".
  const PathCase cases[] = {
      {"/localhost", "localhost", 2809, {}, "", ""},
      {"/127.0.0.1:2810/a.host_cxt/Comp0.rtc:in",
       "127.0.0.1",
       2810,
       {{"a", "host_cxt"}, {"Comp0", "rtc"}},
       "in",
       "/127.0.0.1:2810/a.host_cxt/Comp0.rtc"},
      // The kind is what follows the last dot, so host names keep theirs.
      {"/h/my.host.host_cxt/X0.rtc", "h", 2809, {{"my.host", "host_cxt"}, {"X0", "rtc"}}, "", ""},
      {"/h/a.b.", "h", 2809, {{"a.b", ""}}, "", ""},
      {"/h/plain", "h", 2809, {{"plain", ""}}, "", ""},
      {"//h//a.host_cxt/", "h", 2809, {{"a", "host_cxt"}}, "", ""},
      {"/h/Comp0.rtc:a:b", "h", 2809, {{"Comp0", "rtc"}}, "a:b", "/h/Comp0.rtc"},
      {"/[::1]:2811/x.rtc", "::1", 2811, {{"x", "rtc"}}, "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Path path = parsePath(c.text);
    EXPECT_EQ(path.host, c.host);
    EXPECT_EQ(path.port, c.port);
    EXPECT_EQ(path.names, c.names);
    EXPECT_EQ(path.portName, c.portName);
    EXPECT_EQ(path.ownerText, c.ownerText);
  }
  // The host is held without its brackets, as "::1", so the URL has to put them back to keep the
  // address apart from the port number.
  EXPECT_EQ(parsePath("/[::1]:2811/x.rtc").nameServiceUrl(), "corbaloc::[::1]:2811/NameService");
  EXPECT_EQ(parsePath("/h/x.rtc").nameServiceUrl(), "corbaloc::h:2809/NameService");
  EXPECT_EQ(parsePath("//h:2810/a.host_cxt").serverText(), "/h:2810");
  EXPECT_EQ(parsePath("/h/C0.rtc:in").owner().text, "/h/C0.rtc");
}

TEST(RtctlPath, RefusesWhatNamesNothing) {
  // The port numbers 0 and 65536 lie just outside the valid range 1 to 65535. The others have an
  // empty part, trailing characters after the number, or brackets that are unclosed, empty or
  // followed by text.
  for (const char* text : {"", "localhost/x.rtc", "/", "/:2809", "/h:0", "/h:65536", "/h:28x",
                           "/h:", "/h/.rtc", "/h/Comp0.rtc:", "/[::1/x", "/[]:2809", "/[::1]x"}) {
    SCOPED_TRACE(text);
    try {
      parsePath(text);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      // The line starts with what the user typed.
      EXPECT_EQ(std::string(failure.what()).rfind(std::string(text) + ": ", 0), 0u)
          << failure.what();
    }
  }
}

// A name with a dot in its id and no kind is the hard case: written as "a.b" it would read back as
// id "a" and kind "b", so its text needs a closing dot, "a.b.".
TEST(RtctlPath, ElementsAsListedParseBackToTheSameName) {
  for (const Name& name : std::vector<Name>{{"a", ""}, {"a.b", ""}, {"a", "rtc"}, {"a.b", "c"}}) {
    SCOPED_TRACE(name.id + "|" + name.kind);
    EXPECT_EQ(parsePath("/h/" + nameText(name)).names.at(0), name);
  }
}

// A subcommand's options as a command table row lists them.
const std::vector<Option> kTestOptions{
    {'l', "long", nullptr, ""},           {'R', "recursive", nullptr, ""},
    {'e', "context", "HANDLE", ""},       {'p', "property", "KEY=VALUE", ""},
    {'\0', "dry-run", nullptr, ""},       {'\0', "interval", "SECONDS", ""},
};

TEST(RtctlArguments, ShortAndLongFormsAnywhereClustersAndAttachedValues) {
  const Arguments args =
      parseArguments({"-lR", "/a", "-e0", "-p", "k=v", "--dry-run", "/b", "-pk2=v2",
                      "--property=k3=v3", "--interval", "0.5", "--", "-not-an-option", "--x"},
                     kTestOptions);
  EXPECT_TRUE(args.has("long"));
  EXPECT_TRUE(args.has("recursive"));
  EXPECT_TRUE(args.has("dry-run"));
  EXPECT_EQ(args.value("context"), "0");
  EXPECT_EQ(args.value("interval"), "0.5");
  // A repeated option keeps every value in command-line order. The long form is cut at its first
  // '=', so "--property=k3=v3" carries "k3=v3".
  EXPECT_EQ(args.values("property"), (std::vector<std::string>{"k=v", "k2=v2", "k3=v3"}));
  EXPECT_EQ(args.operands, (std::vector<std::string>{"/a", "/b", "-not-an-option", "--x"}));
  // No option called "id" was given, so the caller's fallback comes back.
  EXPECT_EQ(args.value("id", "none"), "none");
  // A value may itself start with '-', or be empty when attached.
  EXPECT_EQ(parseArguments({"-e", "-1"}, kTestOptions).value("context"), "-1");
  EXPECT_EQ(parseArguments({"--context", "--1"}, kTestOptions).value("context"), "--1");
  EXPECT_EQ(parseArguments({"--context="}, kTestOptions).value("context", "x"), "");
  // Options before a subcommand end at its name.
  const Arguments leading = parseArguments({"-l", "cat", "-R", "/a"}, kTestOptions, true);
  EXPECT_TRUE(leading.has("long"));
  EXPECT_FALSE(leading.has("recursive"));
  // The "-R" stays unread among the operands, ready to be parsed against the subcommand's own
  // options.
  EXPECT_EQ(leading.operands, (std::vector<std::string>{"cat", "-R", "/a"}));

  // "--dry" is refused although it begins "--dry-run": long names must be written in full. A flag
  // takes no value, and an option that needs one may not come last.
  const std::vector<std::vector<std::string>> refused{
      {"-x"}, {"-l:"}, {"/a", "-e"}, {"--interval"}, {"--dry-run=yes"}, {"--dry"}, {"--="}};
  for (const std::vector<std::string>& bad : refused) {
    EXPECT_THROW(parseArguments(bad, kTestOptions), UsageError) << bad[0];
  }
}

TEST(RtctlArguments, HelpListsBothForms) {
  // An option without a short letter is indented by the width of "-e, ", so the long names line
  // up, and the descriptions start two spaces after the widest entry.
  EXPECT_EQ(formatOptions({{'e', "context", "HANDLE", "the context"},
                           {'\0', "dry-run", nullptr, "only print"}}),
            "  -e, --context HANDLE  the context\n"
            "      --dry-run         only print\n");
}

TEST(RtctlValues, PropertiesSecondsAndHandles) {
  EXPECT_EQ(parseProperty("dataport.buffer.length=8"),
            std::make_pair(std::string("dataport.buffer.length"), std::string("8")));
  EXPECT_EQ(parseProperty("a=b=c").second, "b=c");
  EXPECT_EQ(parseProperty("a=").second, "");
  for (const char* bad : {"=x", "a", ""}) {
    EXPECT_THROW(parseProperty(bad), UsageError) << bad;
  }

  EXPECT_EQ(parseSeconds("5").count(), 5000);
  EXPECT_EQ(parseSeconds("0.25").count(), 250);
  // Results are in whole milliseconds. 0.0001 s is 0.1 ms and becomes 1, so a small positive time
  // does not turn into zero.
  EXPECT_EQ(parseSeconds("0.0001").count(), 1);
  for (const char* bad : {"0", "-1", "abc", "", "inf", "nan", "3601", "0x10", "5s"}) {
    EXPECT_THROW(parseSeconds(bad), UsageError) << bad;
  }

  EXPECT_EQ(parseHandle("0"), 0);
  EXPECT_EQ(parseHandle("1000"), 1000);
  EXPECT_EQ(parseHandle("-1"), -1);
  // The whole text must be a number, so even a trailing space is refused, and 99999999999 does not
  // fit in 32 bits.
  for (const char* bad : {"", "1.5", "x", "99999999999", "1 "}) {
    EXPECT_THROW(parseHandle(bad), UsageError) << bad;
  }
}

}  // namespace
}  // namespace rtctl
