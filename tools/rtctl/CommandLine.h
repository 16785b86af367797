// Options and operands of one subcommand, and the values they carry.
//
// Every option has a long form ("--dry-run"), most a short one too ("-n");
// both are read by the long name. A short flag may be clustered ("-lR"); a
// value is given as the next argument or attached ("-e0", "--context=0").
// Options may come before, between and after operands; "--" ends them.
#ifndef RTCTL_COMMANDLINE_H
#define RTCTL_COMMANDLINE_H

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace rtctl {

using Properties = std::vector<std::pair<std::string, std::string>>;

struct Option {
  char letter;        // the short form "-x", or '\0' when there is none
  const char* name;   // the long form "--name", and the key its values are read by
  const char* value;  // what the value is called in the help ("SECONDS"), nullptr for a flag
  const char* help;
};

// A subcommand's options as its row of the command table lists them.
class OptionList {
 public:
  constexpr OptionList() = default;
  template <std::size_t N>
  constexpr OptionList(const std::array<Option, N>& options)  // NOLINT: a table cell
      : m_begin(options.data()), m_size(N) {}
  constexpr const Option* begin() const { return m_begin; }
  constexpr const Option* end() const { return m_begin + m_size; }
  constexpr std::size_t size() const { return m_size; }

 private:
  const Option* m_begin = nullptr;
  std::size_t m_size = 0;
};

struct Arguments {
  // Every option given, in order: its long name and its value ("" for a flag).
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;

  bool has(const std::string& name) const;
  // The last value given for the option called name, or fallback.
  std::string value(const std::string& name, const std::string& fallback = "") const;
  // Every value given for name, in order.
  std::vector<std::string> values(const std::string& name) const;
};

// Splits args into options and operands. With firstOperandEnds, the first
// operand and everything after it are operands (for the options before a
// subcommand). Throws UsageError for an unknown option, a missing value, or
// a value given to a flag.
Arguments parseArguments(const std::vector<std::string>& args, const std::vector<Option>& options,
                         bool firstOperandEnds = false);

// The help lines of options, one per option: "  -n, --name NAME  help".
std::string formatOptions(const std::vector<Option>& options);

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
