// Text helpers shared by the readers of the configuration, the command line
// and creation arguments (trimming, splitting lists, key=value items),
// references as messages quote them, and the ids of new connections. Strings only: coil::Properties builds on
// these (KeyValues.h joins the two).
#ifndef RTM_BUNDLED_TEXT_H
#define RTM_BUNDLED_TEXT_H

#include <string>
#include <vector>

namespace RTC {
namespace detail {

// The blanks trimmed off keys, values and list items.
constexpr const char* kBlanks = " \t\r\n\f\v";

// Returns s without leading and trailing blanks.
std::string trim(const std::string& s);

// Splits s at each of the characters in separators; items are trimmed and
// empty ones dropped.
std::vector<std::string> split(const std::string& s, const char* separators);

// As split, at separator outside parentheses only: "a(x&y)&b" gives "a(x&y)"
// and "b". A '(' not closed before the next item can have begun (before a
// ':' or '?') ends at the next separator, so that it spoils its own item
// only.
std::vector<std::string> splitOutsideParentheses(const std::string& s, char separator);

// Splits "key<separator>value" at the first separator into its trimmed
// halves; false when there is no separator or the key is empty.
bool splitPair(const std::string& item, char separator, std::string& key, std::string& value);

// An object-reference string as a message quotes it: an IOR runs to
// hundreds of hex digits, of which the start is enough to recognise it.
std::string quotedReference(const std::string& ref);

// A new random id in the 36-character UUID text form (version 4).
std::string newUuid();

}  // namespace detail
}  // namespace RTC

#endif
