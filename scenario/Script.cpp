/*
 * Turns scenario text into a list of directives, and writes text back in the escapes the format
 * reads. parseScript passes each line that is neither blank nor a comment through tokenize and
 * then parseDirective, which looks up the first token in kDirectives, checks the argument count
 * and lets the row's reader fill in the Directive. The first refusal ends the parse, its message
 * paired with the line number. The image-set count is carried from line to line because default
 * image labels are built from it.
 */
#include "Script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace scenario {
namespace {

constexpr std::uint32_t kMaxCycles = 1000000;
// Far above the largest image the component accepts (640 x 480 x 3), low
// enough that a typing error cannot exhaust memory.
constexpr std::uint32_t kMaxPixelOctets = 16u * 1024u * 1024u;

// Counting the carriage return as a blank lets files with CR LF line ends read like those with LF
// alone.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Accepts both cases and returns -1 for any other character, which callers detect as a negative
// value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Splits a line into tokens. Refuses an unterminated quote and an unknown or
// incomplete escape.
bool tokenize(const std::string& line, std::vector<std::string>& tokens,
              std::string& message) {
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && isBlank(line[i])) {
      ++i;
    }
    if (i == line.size()) {
      return true;
    }
    std::string token;
    // A quote opens a quoted token only as its first character. Within an unquoted token, quotes
    // and backslashes are ordinary characters, so a"b stays as it is.
    if (line[i] != '"') {
      while (i < line.size() && !isBlank(line[i])) {
        token += line[i++];
      }
      tokens.push_back(token);
      continue;
    }
    ++i;
    while (true) {
      if (i == line.size()) {
        message = "unterminated quoted token";
        return false;
      }
      const char c = line[i++];
      if (c == '"') {
        break;
      }
      if (c != '\\') {
        token += c;
        continue;
      }
      // A backslash at the very end has nothing after it to escape, and reading on would pass the
      // end of the line.
      if (i == line.size()) {
        message = "unterminated quoted token";
        return false;
      }
      const char e = line[i++];
      switch (e) {
        case '\\': token += '\\'; break;
        case '"': token += '"'; break;
        case 'n': token += '\n'; break;
        case 'r': token += '\r'; break;
        case 't': token += '\t'; break;
        case 'x': {
          // A digit position past the end of the line counts as -1, so a cut-off \x4 is refused
          // like a wrong digit. For \x41 the digits 4 and 1 give 4 * 16 + 1 = 65, the letter A.
          const int high = i < line.size() ? hexValue(line[i]) : -1;
          const int low = i + 1 < line.size() ? hexValue(line[i + 1]) : -1;
          if (high < 0 || low < 0) {
            message = "\\x needs two hex digits";
            return false;
          }
          token += static_cast<char>(high * 16 + low);
          i += 2;
          break;
        }
        default:
          message = std::string("unknown escape \\") + e;
          return false;
      }
    }
    // Refuses "a"b, which could otherwise be taken for one token or for two.
    if (i < line.size() && !isBlank(line[i])) {
      message = "a quoted token must end at a blank";
      return false;
    }
    // Empty quotes push an empty token, so "" counts as an argument.
    tokens.push_back(token);
  }
}

// Parses all of text as an unsigned number in base 10, or base 16 after 0x
// when allowHexPrefix; refuses anything above max.
bool parseUnsigned(const std::string& text, std::uint64_t max,
                   std::uint64_t& value, bool allowHexPrefix = false,
                   int base = 10) {
  std::string digits = text;
  // A bare 0x is too short to count as a prefix; it stays in base 10 and is refused at the x. A
  // caller that passes base 16 itself gets no prefix handling, so 0x is refused there too.
  if (allowHexPrefix && digits.size() > 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    base = 16;
  }
  if (digits.empty()) {
    return false;
  }
  std::uint64_t v = 0;
  for (const char c : digits) {
    const int d = base == 16 ? hexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) {
      return false;
    }
    // v is at most max before this step, and the largest max passed in is 0xFFFFFFFF, so v * 16 +
    // 15 fits in 64 bits. Checking after each digit stops a long number before it can wrap.
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (v > max) {
      return false;
    }
  }
  // Written on success alone; after a refusal the caller's variable is unchanged.
  value = v;
  return true;
}

// The colon decides the base: without one the word is decimal, or hex after 0x, while with one
// both halves are hex without a prefix. So 10 is ten, but 10:0 has the code sixteen.
bool parseAnswer(const std::string& word, ProviderAnswer& answer) {
  if (word == "raise") {
    answer = {true, 0};
    return true;
  }
  const std::size_t colon = word.find(':');
  std::uint64_t v = 0;
  if (colon == std::string::npos) {
    if (!parseUnsigned(word, 0xFFFFFFFFu, v, true)) {
      return false;
    }
    answer = {false, static_cast<std::uint32_t>(v)};
    return true;
  }
  std::uint64_t code = 0;
  std::uint64_t job = 0;
  // The limit of 0xFFFF keeps each half within its own 16 bits. A second colon ends up in the
  // right half and is refused as no hex digit.
  if (!parseUnsigned(word.substr(0, colon), 0xFFFF, code, false, 16) ||
      !parseUnsigned(word.substr(colon + 1), 0xFFFF, job, false, 16)) {
    return false;
  }
  // For 12:1F this is 0x12 << 16 | 0x1F = 0x0012001F.
  answer = {false, static_cast<std::uint32_t>(code << 16 | job)};
  return true;
}

// a, b, ..., z, aa, ab, ...
std::string imageLetters(std::size_t index) {
  std::string letters;
  // Counting from 1 and taking one off in each round gives a numbering without a zero digit, so
  // that aa follows z. Index 26 becomes 27, then 26, which gives a and leaves 1; that becomes 0,
  // which gives the second a.
  ++index;
  while (index > 0) {
    --index;
    letters.insert(letters.begin(), static_cast<char>('a' + index % 26));
    index /= 26;
  }
  return letters;
}

bool parseImage(const std::string& token, const std::string& defaultLabel,
                ScriptImage& image, std::string& message) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = token.find(',', start);
    // In the last round comma is npos, and substr cuts the oversized count down to the rest of the
    // token. At least one item is pushed even for an empty token, so items[0] exists.
    items.push_back(token.substr(start, comma - start));
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  const std::string& size = items[0];
  const std::size_t x = size.find('x');
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  if (x == std::string::npos || !parseUnsigned(size.substr(0, x), 0xFFFF, width) ||
      !parseUnsigned(size.substr(x + 1), 0xFFFF, height)) {
    message = "image '" + token + "' does not start with WIDTHxHEIGHT";
    return false;
  }
  // The product is taken in 64 bits because 65535 x 65535 x 3 = 12884508675 does not fit in 32.
  const std::uint64_t defaultOctets = width * height * 3;
  // The cap keeps the cast in range. A capped count never reaches the caller as a success: either
  // px replaces it or the check after the loop refuses the image.
  image = ScriptImage{static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height),
                    24,
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        defaultOctets, kMaxPixelOctets)),
                    0.0,
                    "rgb",
                    defaultLabel};
  bool explicitOctets = false;
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::string& item = items[i];
    const std::size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    // The first equals sign splits the item and later ones belong to the value, so fmt=a=b sets
    // the format a=b. When a key is repeated, the last value wins.
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (eq == std::string::npos) {
      message = "image item '" + item + "' is not key=value";
      return false;
    }
    std::uint64_t v = 0;
    if (key == "bpp") {
      if (!parseUnsigned(value, 0xFFFF, v)) {
        message = "bpp '" + value + "' is not a number from 0 to 65535";
        return false;
      }
      image.bpp = static_cast<std::uint16_t>(v);
    } else if (key == "px") {
      if (!parseUnsigned(value, kMaxPixelOctets, v)) {
        message = "px '" + value + "' is not a number from 0 to " +
                  std::to_string(kMaxPixelOctets);
        return false;
      }
      image.pixelOctets = static_cast<std::uint32_t>(v);
      explicitOctets = true;
    } else if (key == "fdiv") {
      char* end = nullptr;
      errno = 0;
      const double d = std::strtod(value.c_str(), &end);
      // Each test catches something strtod lets through: an empty value leaves end at the
      // terminator, trailing text leaves it before, a value out of range sets errno, and "inf" and
      // "nan" convert without an error.
      if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(d)) {
        message = "fdiv '" + value + "' is not a finite number";
        return false;
      }
      image.fDiv = d;
    } else if (key == "fmt") {
      image.format = value;
    } else if (key == "label") {
      if (value.empty()) {
        message = "an image label cannot be empty";
        return false;
      }
      image.label = value;
    } else {
      message = "unknown image item '" + key + "'";
      return false;
    }
  }
  // Checked after the loop because px may stand anywhere among the items. 4096x4096 needs 50331648
  // octets and is refused, but 4096x4096,px=12 is accepted with 12.
  if (defaultOctets > kMaxPixelOctets && !explicitOctets) {
    message = "image '" + token + "' needs px=, its " +
              std::to_string(defaultOctets) + " octets are over the limit of " +
              std::to_string(kMaxPixelOctets);
    return false;
  }
  return true;
}

// One row of a word table: the spelling in the scenario file and the value readWord stores for it.
template <typename T>
struct Word {
  const char* text;
  T value;
};

// clang-format off
constexpr Word<Service> kServiceWords[] = {
    // word          binding
    {"nil",          Service::Nil},
    {"live",         Service::Live},
    {"gone",         Service::Gone},
    {"unreachable",  Service::Unreachable},
};
constexpr Word<bool> kAckWords[] = {
    // word    raises
    {"ok",     false},
    {"raise",  true},
};
constexpr Word<std::size_t> kOutputWords[] = {
    // word             output
    {"ImgOut_2dcdp1",   0},
    {"ImgOut_2dcdp2",   1},
};
constexpr Word<bool> kSwitchWords[] = {
    // word   connected
    {"on",    true},
    {"off",   false},
};
// clang-format on
static_assert(sizeof(kServiceWords) / sizeof(kServiceWords[0]) == 4, "one word per binding");
static_assert(sizeof(kAckWords) / sizeof(kAckWords[0]) == 2, "ok and raise");
static_assert(sizeof(kOutputWords) / sizeof(kOutputWords[0]) == 2, "one word per output");
static_assert(sizeof(kSwitchWords) / sizeof(kSwitchWords[0]) == 2, "on and off");

// Stores the value of text's word. Refuses a text that is no word of the
// table, with "WHAT 'TEXT' is not A, B or C" in message.
template <typename T, std::size_t N>
bool readWord(const Word<T> (&words)[N], const char* what, const std::string& text,
              T& value, std::string& message) {
  for (const Word<T>& w : words) {
    if (text == w.text) {
      value = w.value;
      return true;
    }
  }
  message = std::string(what) + " '" + text + "' is not ";
  for (std::size_t i = 0; i < N; ++i) {
    // Puts " or " before the last word and commas between the others: "nil, live, gone or
    // unreachable", but "ok or raise" for two.
    message += i == 0 ? "" : i + 1 == N ? " or " : ", ";
    message += words[i].text;
  }
  return false;
}

// What a directive's reader works on: the line's tokens, the directive
// being filled in, the number of image-set directives before this one, and
// where a refusal's text goes.
struct Line {
  // All members refer to parseDirective's arguments, so a Line must not be kept beyond that call.
  const std::vector<std::string>& tokens;
  Directive& d;
  int& setNumber;
  std::string& message;
};

using Reader = bool (*)(Line& line);

// The argument range of 0 to 0 in the table has already refused any extra token.
bool readNothing(Line&) { return true; }

// n starts at 1, which is the count when the argument is left out. Zero passes parseUnsigned and
// so needs its own test.
bool readCycleCount(Line& l) {
  std::uint64_t n = 1;
  if (l.tokens.size() == 2 &&
      (!parseUnsigned(l.tokens[1], kMaxCycles, n) || n == 0)) {
    l.message = "cycle count '" + l.tokens[1] + "' is not a number from 1 to " +
                std::to_string(kMaxCycles);
    return false;
  }
  l.d.count = static_cast<std::uint32_t>(n);
  return true;
}

// tokens[1] exists because the table demands exactly one argument. An empty quoted text is
// accepted.
bool readText(Line& l) {
  l.d.text = l.tokens[1];
  return true;
}

// Each image-set directive counts as one set, with or without images.
bool readImages(Line& l) {
  // Raised before the labels are built, so the first set has 1a, 1b and so on, and the second
  // starts at 2a. The letter follows the position on the line, also past images with a label of
  // their own.
  ++l.setNumber;
  for (std::size_t i = 1; i < l.tokens.size(); ++i) {
    ScriptImage image;
    if (!parseImage(l.tokens[i], std::to_string(l.setNumber) + imageLetters(i - 1), image,
                    l.message)) {
      return false;
    }
    l.d.images.push_back(image);
  }
  return true;
}

// The table row allows zero arguments, so the lower bound is enforced here, with a message of its
// own.
bool readAnswers(Line& l) {
  if (l.tokens.size() == 1) {
    l.message = "'provider' needs at least one answer";
    return false;
  }
  for (std::size_t i = 1; i < l.tokens.size(); ++i) {
    ProviderAnswer answer;
    if (!parseAnswer(l.tokens[i], answer)) {
      l.message = "provider answer '" + l.tokens[i] +
                  "' is not a 32-bit number, CODE:JOB in hex or raise";
      return false;
    }
    l.d.answers.push_back(answer);
  }
  return true;
}

bool readService(Line& l) {
  return readWord(kServiceWords, "service", l.tokens[1], l.d.service, l.message);
}

bool readAck(Line& l) {
  return readWord(kAckWords, "ack", l.tokens[1], l.d.raises, l.message);
}

// Stops at the first refused word, so when both are wrong the message is about the output.
bool readOutput(Line& l) {
  return readWord(kOutputWords, "output", l.tokens[1], l.d.output, l.message) &&
         readWord(kSwitchWords, "output switch", l.tokens[2], l.d.on, l.message);
}

// The largest value of the type, so a comparison with args > maxArgs never refuses a row that uses
// it.
constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

// Readers index tokens up to minArgs without a check, so lowering a row's minimum means adding one
// to its reader.
struct DirectiveRow {
  const char* name;
  DirectiveKind kind;
  std::size_t minArgs;
  std::size_t maxArgs;  // kAnyCount: no upper bound
  Reader read;
};

// One row per directive: its name, its kind, how many arguments it takes
// (a count outside the range is refused before the reader runs) and the
// reader that checks and stores them.
// clang-format off
constexpr DirectiveRow kDirectives[] = {
    // name          kind                        arguments         reader
    {"activate",     DirectiveKind::Activate,    0, 0,             readNothing},
    {"deactivate",   DirectiveKind::Deactivate,  0, 0,             readNothing},
    {"reset",        DirectiveKind::Reset,       0, 0,             readNothing},
    {"cycle",        DirectiveKind::Cycle,       0, 1,             readCycleCount},
    {"mode",         DirectiveKind::Mode,        1, 1,             readText},
    {"start",        DirectiveKind::Start,       1, 1,             readText},
    {"camera",       DirectiveKind::Camera,      0, kAnyCount,     readImages},
    {"capture",      DirectiveKind::Capture,     0, kAnyCount,     readImages},
    {"cloud",        DirectiveKind::Cloud,       0, kAnyCount,     readImages},
    {"provider",     DirectiveKind::Provider,    0, kAnyCount,     readAnswers},
    {"service",      DirectiveKind::Service,     1, 1,             readService},
    {"ack",          DirectiveKind::Ack,         1, 1,             readAck},
    {"output",       DirectiveKind::Output,      2, 2,             readOutput},
};
// clang-format on
static_assert(sizeof(kDirectives) / sizeof(kDirectives[0]) == 13, "one row per DirectiveKind");

// Returns "'NAME' takes N argument(s), not M", N being the most the
// directive takes when it got more, the fewest when it got fewer.
std::string countMessage(const DirectiveRow& row, std::size_t args) {
  // "cycle 1 2 3" gives "'cycle' takes 1 argument, not 3", and "output" with one word gives "takes
  // 2 arguments, not 1". kAnyCount is never printed, since no count exceeds it.
  const std::size_t n = args > row.maxArgs ? row.maxArgs : row.minArgs;
  return "'" + std::string(row.name) + "' takes " + std::to_string(n) +
         (n == 1 ? " argument" : " arguments") + ", not " + std::to_string(args);
}

// Parses one non-empty, non-comment line. setNumber counts the image-set
// directives so far, this one excluded.
bool parseDirective(const std::vector<std::string>& tokens, int& setNumber, Directive& d,
                    std::string& message) {
  // Needs at least one token, or the subtraction would wrap. parseScript ensures this by skipping
  // blank lines, and even empty quotes yield a token.
  const std::size_t args = tokens.size() - 1;
  for (const DirectiveRow& row : kDirectives) {
    if (tokens[0] != row.name) {
      continue;
    }
    d.kind = row.kind;
    if (args < row.minArgs || args > row.maxArgs) {
      message = countMessage(row, args);
      return false;
    }
    // d may be partly filled when the reader refuses; parseScript then drops it without adding it
    // to the list.
    Line line{tokens, d, setNumber, message};
    return row.read(line);
  }
  message = "unknown directive '" + tokens[0] + "'";
  return false;
}

}  // namespace

bool parseScript(std::istream& in, std::vector<Directive>& directives,
                 ScriptError& error) {
  std::string line;
  int number = 0;
  int setNumber = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so the number is the position in the file, starting at 1.
    ++number;
    std::vector<std::string> tokens;
    std::string message;
    std::size_t first = 0;
    while (first < line.size() && isBlank(line[first])) {
      ++first;
    }
    // A '#' starts a comment only here. Further along a line it is an ordinary character, so
    // "camera 2x2 # note" is refused at the image '#'.
    if (first == line.size() || line[first] == '#') {
      continue;
    }
    Directive d;
    d.line = number;
    if (!tokenize(line, tokens, message) ||
        !parseDirective(tokens, setNumber, d, message)) {
      error = ScriptError{number, message};
      return false;
    }
    directives.push_back(d);
  }
  return true;
}

std::string escapeText(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // char may be signed, in which case bytes from 0x80 up would be negative and neither compare
    // as intended nor index kHex.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Writes exactly two digits, as tokenize reads exactly two, so a hex letter that follows
        // in the text is not drawn into the escape. Byte 0xE9 becomes \xe9, and a multibyte
        // character becomes one escape per byte.
        if (u < 0x20 || u >= 0x7F) {
          out += "\\x";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace scenario
