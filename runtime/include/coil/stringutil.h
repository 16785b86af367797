// String helpers of coil: trimming, splitting, case, escapes, and the
// conversions configuration parameters go through (stringTo, otos).
#ifndef COIL_STRINGUTIL_H
#define COIL_STRINGUTIL_H

#include <sstream>
#include <string>
#include <vector>

namespace coil {

typedef std::vector<std::string> vstring;

// In place: strips blanks (spaces and tabs) at the head, the tail, both
// ends, or everywhere.
void eraseHeadBlank(std::string& str);
void eraseTailBlank(std::string& str);
void eraseBothEndsBlank(std::string& str);
void eraseBlank(std::string& str);

// In place, and returns the result: trims both ends and lower-cases.
std::string normalize(std::string& str);

// In place: every letter to upper (or lower) case.
void toUpper(std::string& str);
void toLower(std::string& str);

// In place: replaces every from by to; returns how many were replaced.
int replaceString(std::string& str, const std::string from, const std::string to);

// Splits input at every delim, each piece trimmed of blanks; an empty input
// gives an empty list; empty pieces are kept unless ignore_empty.
vstring split(const std::string& input, const std::string& delimiter, bool ignore_empty = false);

// Case-insensitive substring test: true if str contains yes, else false if
// it contains no, else def.
bool toBool(std::string str, std::string yes, std::string no, bool default_value = true);

// Whether list holds value.
bool includes(const vstring& list, std::string value, bool ignore_case = true);

// Backslash escapes of tab, newline, form feed, carriage return, quote and
// backslash; unescape reads them back.
std::string escape(const std::string str);
std::string unescape(const std::string str);

// Joins the items with ", ".
std::string flatten(vstring sv);

// The items without repeats, each where it first stood.
vstring unique_sv(vstring sv);

// Converts text into val with operator>> (leading white space skipped,
// trailing text ignored); false for a null text or when nothing of the type
// can be read. A std::string takes the whole text.
template <typename To>
bool stringTo(To& val, const char* str) {
  if (str == nullptr) {
    return false;
  }
  std::stringstream s;
  if ((s << str).fail()) {
    return false;
  }
  if ((s >> val).fail()) {
    return false;
  }
  return true;
}

template <>
inline bool stringTo<std::string>(std::string& val, const char* str) {
  if (str == nullptr) {
    return false;
  }
  val = str;
  return true;
}

// n written with operator<<.
template <typename Printable>
std::string otos(Printable n) {
  std::stringstream str_stream;
  str_stream << n;
  return str_stream.str();
}

}  // namespace coil

#endif
