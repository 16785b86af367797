/*
 * Checks how demo commands are read, at two levels: one typed line through parseCommandLine, and a
 * whole timed script through parseScript. The tests are driven by tables of input and expected
 * result. A line is judged by its kind first, then by target and text, or by a fragment of the
 * error when it is refused. A script is fed from a string stream and must give either the commands
 * in time order or an error that starts with the number of the bad line.
 */
#include "CommandScript.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

using demo::CommandTarget;
using demo::ConsoleCommand;
using demo::LineKind;
using demo::parseCommandLine;
using demo::parseScript;

// Keywords match in any case, but the text keeps the typed case: "  Capture \r\n" is trimmed and
// sent as "Capture". A bare word picks its own target, while a leading "mode" or "start" overrides
// that choice, so "play" goes to Start and "MODE play" to Mode.
TEST(CommandLine, RoutesKeywordsAndSendsTextsAsTyped) {
  struct Case {
    const char* line;
    LineKind kind;
    // Compared for Command rows only; Blank and Invalid rows carry End just to fill the column.
    CommandTarget target;
    const char* text;  // the text sent, or a part of the error
  };
  // clang-format off
  const Case cases[] = {
      // line                 kind                target                 text
      {"camera",              LineKind::Command,  CommandTarget::Mode,   "camera"},
      {"  Capture \r\n",      LineKind::Command,  CommandTarget::Mode,   "Capture"},
      {"CLOUD",               LineKind::Command,  CommandTarget::Mode,   "CLOUD"},
      {"storeddata",          LineKind::Command,  CommandTarget::Mode,   "storeddata"},
      {"play",                LineKind::Command,  CommandTarget::Start,  "play"},
      {"Stop",                LineKind::Command,  CommandTarget::Start,  "Stop"},
      {"mode cameras",        LineKind::Command,  CommandTarget::Mode,   "cameras"},
      {"start  Play now ",    LineKind::Command,  CommandTarget::Start,  "Play now"},
      {"MODE play",           LineKind::Command,  CommandTarget::Mode,   "play"},
      {"end",                 LineKind::Command,  CommandTarget::End,    ""},
      {"Quit",                LineKind::Command,  CommandTarget::End,    ""},
      {"exit",                LineKind::Command,  CommandTarget::End,    ""},
      {"",                    LineKind::Blank,    CommandTarget::End,    ""},
      {" \t ",                LineKind::Blank,    CommandTarget::End,    ""},
      {"cam",                 LineKind::Invalid,  CommandTarget::End,    "unknown command 'cam'"},
      {"stored data",         LineKind::Invalid,  CommandTarget::End,    "unknown command"},
      {"mode",                LineKind::Invalid,  CommandTarget::End,    "needs a text"},
      {"play now",            LineKind::Invalid,  CommandTarget::End,    "takes nothing after it"},
      {"end now",             LineKind::Invalid,  CommandTarget::End,    "takes nothing after it"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line '") + c.line + "'");
    // Fresh for each row, so nothing left by an earlier line can satisfy a check.
    ConsoleCommand command;
    std::string error;
    ASSERT_EQ(parseCommandLine(c.line, command, error), c.kind);
    if (c.kind == LineKind::Command) {
      EXPECT_EQ(command.target, c.target);
      EXPECT_EQ(command.text, c.text);
    } else if (c.kind == LineKind::Invalid) {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

TEST(CommandScript, SortsByTimeKeepingTheWrittenOrderOfEqualTimes) {
  std::istringstream in(
      "# a comment line\n"
      "\n"
      "2.0 stop      # after play\n"
      "0.5 capture\n"
      "1 play\n"
      "0.5 mode cloud\n"
      "3e0 end\n");
  std::vector<ConsoleCommand> commands;
  std::string error;
  ASSERT_TRUE(parseScript(in, commands, error)) << error;
  struct Expected {
    double at;
    CommandTarget target;
    const char* text;
  };
  const Expected expected[] = {{0.5, CommandTarget::Mode, "capture"},
                               {0.5, CommandTarget::Mode, "cloud"},
                               {1.0, CommandTarget::Start, "play"},
                               {2.0, CommandTarget::Start, "stop"},
                               {3.0, CommandTarget::End, ""}};
  // Has to stop the test on a mismatch, because the loop runs to commands.size() and would read
  // past the end of expected.
  ASSERT_EQ(commands.size(), sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(commands[i].at, expected[i].at);
    EXPECT_EQ(commands[i].target, expected[i].target);
    EXPECT_EQ(commands[i].text, expected[i].text);
  }
}

TEST(CommandScript, RefusesABadLineNamingIt) {
  struct Case {
    const char* script;
    const char* error;
  };
  // clang-format off
  const Case cases[] = {
      // script                          error
      {"0.5 camera\nsoon play\n",        "line 2: 'soon' is not a time"},
      {"-1 play\n",                      "line 1: '-1' is not a time"},
      {"1e999 play\n",                   "line 1: '1e999' is not a time"},
      {"1.5s play\n",                    "line 1: '1.5s' is not a time"},
      {"# c\n\n2.0\n",                   "line 3: no command after the time"},
      {"1 camera\n2 cam\n",              "line 2: unknown command 'cam'"},
      {"1 play   # go\n2 start\n",       "line 2: 'start' needs a text"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::istringstream in(c.script);
    std::vector<ConsoleCommand> commands;
    std::string error;
    EXPECT_FALSE(parseScript(in, commands, error));
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the expected text but may go on after it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace
