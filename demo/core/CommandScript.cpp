/*
 * Turns operator text into commands, either one console line at a time or as a whole script of
 * timed lines. The script reader strips comments and the leading time, hands the remainder to the
 * console line parser, and returns the commands ordered by time. Both therefore accept the same
 * keywords, and both report a refusal through error.
 */
#include "CommandScript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace demo {
namespace {

struct Keyword {
  const char* word;
  CommandTarget target;
  bool takes_text;  // the rest of the line is sent instead of the word
};

// clang-format off
constexpr Keyword kKeywords[] = {
    // word         target                 takes_text
    {"camera",      CommandTarget::Mode,   false},
    {"capture",     CommandTarget::Mode,   false},
    {"cloud",       CommandTarget::Mode,   false},
    {"storeddata",  CommandTarget::Mode,   false},
    {"play",        CommandTarget::Start,  false},
    {"stop",        CommandTarget::Start,  false},
    {"mode",        CommandTarget::Mode,   true},
    {"start",       CommandTarget::Start,  true},
    {"end",         CommandTarget::End,    false},
    {"quit",        CommandTarget::End,    false},
    {"exit",        CommandTarget::End,    false},
};
// clang-format on
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 11, "eleven keywords");

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) {
    return "";
  }
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string lower(std::string s) {
  for (char& ch : s) {
    // The cast matters because tolower is undefined for negative char values other than EOF.
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return s;
}

}  // namespace

// Fills command only when it returns Command; for a blank or invalid line the caller's object
// keeps its contents.
LineKind parseCommandLine(const std::string& line, ConsoleCommand& command, std::string& error) {
  std::string text = trim(line);
  if (text.empty()) {
    return LineKind::Blank;
  }
  std::size_t gap = text.find_first_of(" \t");
  std::string word = lower(text.substr(0, gap));
  std::string rest = gap == std::string::npos ? "" : trim(text.substr(gap));
  for (const Keyword& k : kKeywords) {
    if (word != k.word) {
      continue;
    }
    // True when text is missing or unwanted: "mode" alone is refused, and so is "play now".
    if (k.takes_text != !rest.empty()) {
      error = k.takes_text ? "'" + word + "' needs a text to send"
                           : "'" + word + "' takes nothing after it";
      return LineKind::Invalid;
    }
    command.target = k.target;
    // Keywords match in any case, but the text keeps the case typed: "Camera" sends "Camera", and
    // "MODE Fast" sends "Fast".
    command.text = k.target == CommandTarget::End ? ""
                   : k.takes_text                 ? rest
                                                  : text.substr(0, gap);
    return LineKind::Command;
  }
  error = "unknown command '" + text +
          "' (camera, capture, cloud, storeddata, play, stop, mode <text>, start <text>, end)";
  return LineKind::Invalid;
}

bool parseScript(std::istream& in, std::vector<ConsoleCommand>& commands, std::string& error) {
  commands.clear();
  std::string line;
  // Blank and comment lines are counted too, so the number in an error matches the line in the
  // script.
  for (int number = 1; std::getline(in, line); ++number) {
    // A '#' anywhere starts a comment, even inside the text of a mode or start command.
    std::string text = trim(line.substr(0, line.find('#')));
    if (text.empty()) {
      continue;
    }
    const std::string where = "line " + std::to_string(number) + ": ";
    std::size_t gap = text.find_first_of(" \t");
    std::string time = text.substr(0, gap);
    errno = 0;
    char* end = nullptr;
    double at = std::strtod(time.c_str(), &end);
    if (end != time.c_str() + time.size() || errno != 0 || !std::isfinite(at) || at < 0.0) {
      error = where + "'" + time + "' is not a time in seconds (0 or more)";
      return false;
    }
    ConsoleCommand command;
    command.at = at;
    std::string why;
    LineKind kind =
        parseCommandLine(gap == std::string::npos ? "" : text.substr(gap), command, why);
    if (kind != LineKind::Command) {
      error = where + (kind == LineKind::Blank ? "no command after the time" : why);
      return false;
    }
    commands.push_back(command);
  }
  // Lines may come in any order. The stable sort keeps script order for equal times: "2 play", "1
  // camera", "2 stop" becomes camera, play, stop.
  std::stable_sort(commands.begin(), commands.end(),
                   [](const ConsoleCommand& a, const ConsoleCommand& b) { return a.at < b.at; });
  return true;
}

}  // namespace demo
