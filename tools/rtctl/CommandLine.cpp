/*
 * Turns a subcommand's argument strings into options and operands, and single pieces of text into
 * typed values. parseArguments fills an Arguments with raw text, which has, value and values then
 * search by letter. parseProperty, parseSeconds and parseHandle convert one text each, and
 * malformed input ends in a UsageError.
 */
#include "CommandLine.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Errors.h"

namespace rtctl {

bool Arguments::has(char letter) const {
  for (const auto& option : options) {
    if (option.first == letter) {
      return true;
    }
  }
  return false;
}

std::string Arguments::value(char letter, const std::string& fallback) const {
  std::string found = fallback;
  for (const auto& option : options) {
    if (option.first == letter) {
      // Later options overwrite earlier ones: "-e 1 -e 2" yields "2".
      found = option.second;
    }
  }
  return found;
}

std::vector<std::string> Arguments::values(char letter) const {
  std::vector<std::string> found;
  for (const auto& option : options) {
    if (option.first == letter) {
      found.push_back(option.second);
    }
  }
  return found;
}

Arguments parseArguments(const std::vector<std::string>& args, const std::string& letters) {
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A cluster of flags ("-lR"), the last of which may take a value.
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      const std::size_t letterAt = letters.find(letter);
      // In letters a ':' marks the letter before it as taking a value, so it is refused here even
      // though find would locate it.
      if (letter == ':' || letterAt == std::string::npos) {
        throw UsageError("unknown option -" + std::string(1, letter));
      }
      if (letterAt + 1 < letters.size() && letters[letterAt + 1] == ':') {
        std::string value = arg.substr(at + 1);
        if (value.empty()) {
          if (i + 1 == args.size()) {
            throw UsageError("option -" + std::string(1, letter) + " needs a value");
          }
          // The next argument is taken whatever it looks like, so "-e" "-1" gives e the value
          // "-1"; moving i on keeps it from being read again as an option.
          value = args[++i];
        }
        parsed.options.emplace_back(letter, value);
        break;
      }
      parsed.options.emplace_back(letter, std::string());
    }
  }
  return parsed;
}

std::pair<std::string, std::string> parseProperty(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError("'" + text + "' is no key=value property");
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

std::chrono::milliseconds parseSeconds(const std::string& text) {
  constexpr double kMaxSeconds = 3600;
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text.c_str(), &end);
  // strtod would also accept "0x10", "inf" and "nan", and would stop at the 's' of "2s"; the
  // letter search, isfinite and the end check turn these away.
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(seconds) || seconds <= 0 ||
      seconds > kMaxSeconds || text.find_first_of("xXpP") != std::string::npos) {
    throw UsageError("'" + text + "' is no number of seconds above 0 and up to 3600");
  }
  // Rounding up keeps a tiny duration from becoming zero: 0.0001 s is 0.1 ms and gives 1 ms.
  const auto ms = static_cast<long long>(std::ceil(seconds * 1000));
  return std::chrono::milliseconds(ms);
}

int parseHandle(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long handle = std::strtoll(text.c_str(), &end, 10);
  // The value is held as long long so that 2147483648 is seen to be out of range before the cast
  // to int.
  if (text.empty() || *end != '\0' || errno == ERANGE || handle < INT_MIN || handle > INT_MAX ||
      text.find_first_of(" \t") != std::string::npos) {
    throw UsageError("'" + text + "' is no execution-context handle");
  }
  return static_cast<int>(handle);
}

}  // namespace rtctl
