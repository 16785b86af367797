/*
 * Splits a command line into options and operands against a table of known options, formats that
 * table as help text, and converts single values from text. parseArguments() walks the arguments
 * by an index it shares with the long and short option parsers, which move it on when an option
 * takes the next argument as its value. Options are stored under their long name whichever way
 * they were spelled, so lookups need that name. Malformed input ends in a UsageError.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Errors.h"

namespace rtctl {

bool Arguments::has(const std::string& name) const {
  for (const auto& option : options) {
    if (option.first == name) {
      return true;
    }
  }
  return false;
}

// The last occurrence wins: --rate 5 --rate 9 gives 9. A flag without a value yields an empty
// string when present, not the fallback.
std::string Arguments::value(const std::string& name, const std::string& fallback) const {
  std::string found = fallback;
  for (const auto& option : options) {
    if (option.first == name) {
      found = option.second;
    }
  }
  return found;
}

std::vector<std::string> Arguments::values(const std::string& name) const {
  std::vector<std::string> found;
  for (const auto& option : options) {
    if (option.first == name) {
      found.push_back(option.second);
    }
  }
  return found;
}

namespace {

const Option* findLetter(const std::vector<Option>& options, char letter) {
  for (const Option& option : options) {
    if (option.letter != '\0' && option.letter == letter) {
      return &option;
    }
  }
  return nullptr;
}

const Option* findName(const std::vector<Option>& options, const std::string& name) {
  for (const Option& option : options) {
    if (name == option.name) {
      return &option;
    }
  }
  return nullptr;
}

// Reads the value of option from the next argument; at is the argument's
// index and moves past the value.
std::string nextValue(const std::vector<std::string>& args, std::size_t& at,
                      const std::string& spelled) {
  if (at + 1 == args.size()) {
    throw UsageError("option " + spelled + " needs a value");
  }
  // Leaves at on the value; the loop in parseArguments() then steps past it. A value that starts
  // with a dash is taken as it is.
  return args[++at];
}

// "--name" or "--name=value".
void parseLong(const std::vector<std::string>& args, std::size_t& at,
               const std::vector<Option>& options, Arguments& parsed) {
  const std::string& arg = args[at];
  const std::size_t equals = arg.find('=');
  const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  const Option* option = findName(options, name);
  if (option == nullptr) {
    throw UsageError("unknown option --" + name);
  }
  if (option->value == nullptr) {
    if (equals != std::string::npos) {
      throw UsageError("option --" + name + " takes no value");
    }
    parsed.options.emplace_back(option->name, std::string());
    return;
  }
  // An equals sign settles the value even when nothing follows it: --name= gives an empty one and
  // leaves the next argument alone.
  parsed.options.emplace_back(option->name, equals != std::string::npos
                                                ? arg.substr(equals + 1)
                                                : nextValue(args, at, "--" + name));
}

// A cluster of short flags ("-lR"), the last of which may take a value.
void parseShort(const std::vector<std::string>& args, std::size_t& at,
                const std::vector<Option>& options, Arguments& parsed) {
  const std::string& arg = args[at];
  for (std::size_t i = 1; i < arg.size(); ++i) {
    const Option* option = findLetter(options, arg[i]);
    if (option == nullptr) {
      throw UsageError("unknown option -" + std::string(1, arg[i]));
    }
    if (option->value != nullptr) {
      // The rest of the cluster is the value: -ofile gives file, while -o alone takes the next
      // argument.
      const std::string attached = arg.substr(i + 1);
      parsed.options.emplace_back(option->name,
                                  attached.empty()
                                      ? nextValue(args, at, "-" + std::string(1, arg[i]))
                                      : attached);
      return;
    }
    parsed.options.emplace_back(option->name, std::string());
  }
}

}  // namespace

Arguments parseArguments(const std::vector<std::string>& args, const std::vector<Option>& options,
                         bool firstOperandEnds) {
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    // A lone dash counts as an operand, and so does a second -- once the first has ended the
    // options.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      optionsEnded = optionsEnded || firstOperandEnds;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg[1] == '-') {
      parseLong(args, at, options, parsed);
    } else {
      parseShort(args, at, options, parsed);
    }
  }
  return parsed;
}

std::string formatOptions(const std::vector<Option>& options) {
  std::vector<std::string> forms;
  std::size_t width = 0;
  for (const Option& option : options) {
    // Four spaces stand in for the dash, letter, comma and blank, so the long names line up.
    std::string form = option.letter != '\0' ? "-" + std::string(1, option.letter) + ", " : "    ";
    form += "--" + std::string(option.name);
    if (option.value != nullptr) {
      form += " " + std::string(option.value);
    }
    width = std::max(width, form.size());
    forms.push_back(std::move(form));
  }
  std::string text;
  for (std::size_t i = 0; i < options.size(); ++i) {
    text += "  " + forms[i] + std::string(width - forms[i].size() + 2, ' ') + options[i].help + "\n";
  }
  return text;
}

std::pair<std::string, std::string> parseProperty(const std::string& text) {
  // Only the first equals sign splits: key=a=b gives key and a=b. An empty value passes, an empty
  // key does not.
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError("'" + text + "' is no key=value property");
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

std::chrono::milliseconds parseSeconds(const std::string& text) {
  constexpr double kMaxSeconds = 3600;
  char* end = nullptr;
  // strtod() does not clear errno, so an old ERANGE would look like a failure.
  errno = 0;
  const double seconds = std::strtod(text.c_str(), &end);
  // strtod() also accepts hexadecimal, infinity and NaN, which the character search and isfinite()
  // turn away.
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(seconds) || seconds <= 0 ||
      seconds > kMaxSeconds || text.find_first_of("xXpP") != std::string::npos) {
    throw UsageError("'" + text + "' is no number of seconds above 0 and up to 3600");
  }
  // Rounds up, so that a tiny wait such as 0.0002 s becomes 1 ms and not 0.
  const auto ms = static_cast<long long>(std::ceil(seconds * 1000));
  return std::chrono::milliseconds(ms);
}

int parseHandle(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long handle = std::strtoll(text.c_str(), &end, 10);
  // Reading into long long leaves room to check the int limits before the cast. Blanks are
  // searched for because strtoll() skips leading white space. Negative handles pass.
  if (text.empty() || *end != '\0' || errno == ERANGE || handle < INT_MIN || handle > INT_MAX ||
      text.find_first_of(" \t") != std::string::npos) {
    throw UsageError("'" + text + "' is no execution-context handle");
  }
  return static_cast<int>(handle);
}

}  // namespace rtctl
