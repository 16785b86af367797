// A text as a double-quoted literal, the ground a JSON string and a script's
// string literal share.
#ifndef DEMO_CORE_QUOTED_H
#define DEMO_CORE_QUOTED_H

#include <string>

namespace demo {

// text between double quotes with '"', '\\' and newline escaped by a
// backslash; any other character that escape(ch, out) appends in a form of
// its own (returning true) is written so, the rest as they are.
template <typename Escape>
std::string quoted(const std::string& text, Escape escape) {
  std::string out = "\"";
  out.reserve(text.size() + text.size() / 8 + 2);
  for (char ch : text) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (!escape(ch, out)) {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace demo

#endif
