// Options and operands of one subcommand, and the values they carry.
#ifndef RTCTL_COMMANDLINE_H
#define RTCTL_COMMANDLINE_H

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rtctl {

using Properties = std::vector<std::pair<std::string, std::string>>;

struct Arguments {
  // Every option given, in order: the letter and its value ("" for a flag).
  std::vector<std::pair<char, std::string>> options;
  std::vector<std::string> operands;

  bool has(char letter) const;
  // The last value given for letter, or fallback.
  std::string value(char letter, const std::string& fallback = "") const;
  // Every value given for letter, in order.
  std::vector<std::string> values(char letter) const;
};

// Splits args into options and operands. letters lists the option letters;
// a letter followed by ':' takes a value, given as the next argument or
// attached ("-e0"). Options may come before, between and after operands;
// "--" ends them. Throws UsageError for an unknown option or a missing value.
Arguments parseArguments(const std::vector<std::string>& args, const std::string& letters);

// "key=value" (the value may hold '=' and be empty); throws UsageError for
// text without '=' or with an empty key.
std::pair<std::string, std::string> parseProperty(const std::string& text);

// Seconds, a decimal number above 0 and at most an hour, as milliseconds
// (at least 1); throws UsageError otherwise.
std::chrono::milliseconds parseSeconds(const std::string& text);

// An execution-context handle: a whole number in the range of a CORBA long;
// throws UsageError otherwise.
int parseHandle(const std::string& text);

}  // namespace rtctl

#endif
