/*
 * Provides string helpers for trimming, case changes, replacing, splitting, matching and escaping.
 * The erase and case functions change their argument in place, and the others build on them,
 * mostly working on copies. Blanks are spaces and tabs only, so line breaks survive trimming.
 */
#include <coil/stringutil.h>

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace coil {
namespace {

constexpr const char* kBlank = " \t";

// clang-format off
// character  escape
constexpr struct { char plain; char escaped; } kEscapes[] = {
    {'\t', 't'},
    {'\n', 'n'},
    {'\f', 'f'},
    {'\r', 'r'},
    {'"',  '"'},
    {'\'', '\''},
    {'\\', '\\'},
};
// clang-format on
static_assert(sizeof(kEscapes) / sizeof(kEscapes[0]) == 7, "one row per escaped character");

std::string upper(std::string s) {
  toUpper(s);
  return s;
}

}  // namespace

// For a string of blanks only, the search gives npos, and erasing npos characters empties it.
void eraseHeadBlank(std::string& str) { str.erase(0, str.find_first_not_of(kBlank)); }

void eraseTailBlank(std::string& str) {
  std::size_t last = str.find_last_not_of(kBlank);
  str.erase(last == std::string::npos ? 0 : last + 1);
}

void eraseBothEndsBlank(std::string& str) {
  eraseHeadBlank(str);
  eraseTailBlank(str);
}

void eraseBlank(std::string& str) {
  str.erase(std::remove_if(str.begin(), str.end(), [](char c) { return c == ' ' || c == '\t'; }),
            str.end());
}

// Changes str itself and also returns a copy of the result.
std::string normalize(std::string& str) {
  eraseBothEndsBlank(str);
  toLower(str);
  return str;
}

void toUpper(std::string& str) {
  for (char& c : str) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
}

void toLower(std::string& str) {
  for (char& c : str) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
}

int replaceString(std::string& str, const std::string from, const std::string to) {
  // An empty pattern matches at every position, so the loop would not end.
  if (from.empty()) {
    return 0;
  }
  int count = 0;
  // Goes on after the inserted text, so that is not searched again: replacing "a" by "aa" in "aa"
  // gives "aaaa" and a count of 2.
  for (std::size_t pos = str.find(from); pos != std::string::npos;
       pos = str.find(from, pos + to.size())) {
    str.replace(pos, from.size(), to);
    ++count;
  }
  return count;
}

// "a,,b," split at "," gives "a", "", "b", "", or just "a", "b" with ignore_empty. Empty input
// gives no items in either case, and an empty delimiter gives the whole input as one trimmed item.
vstring split(const std::string& input, const std::string& delimiter, bool ignore_empty) {
  vstring results;
  if (input.empty()) {
    return results;
  }
  std::size_t begin = 0;
  while (true) {
    std::size_t end = delimiter.empty() ? std::string::npos : input.find(delimiter, begin);
    std::string item = input.substr(begin, end == std::string::npos ? end : end - begin);
    eraseBothEndsBlank(item);
    if (!(ignore_empty && item.empty())) {
      results.push_back(item);
    }
    if (end == std::string::npos) {
      return results;
    }
    begin = end + delimiter.size();
  }
}

// Looks for yes and no anywhere in str, ignoring case, and yes is tried first: "yes/no" is true
// for the words "yes" and "no".
bool toBool(std::string str, std::string yes, std::string no, bool default_value) {
  str = upper(str);
  if (str.find(upper(yes)) != std::string::npos) {
    return true;
  }
  if (str.find(upper(no)) != std::string::npos) {
    return false;
  }
  return default_value;
}

bool includes(const vstring& list, std::string value, bool ignore_case) {
  if (ignore_case) {
    toLower(value);
  }
  // Each item is copied, so lowering its case leaves the list as it was.
  for (std::string item : list) {
    if (ignore_case) {
      toLower(item);
    }
    if (item == value) {
      return true;
    }
  }
  return false;
}

std::string escape(const std::string str) {
  std::string out;
  out.reserve(str.size());
  for (char c : str) {
    const auto* row = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                   [c](const auto& r) { return r.plain == c; });
    if (row != std::end(kEscapes)) {
      out += '\\';
      out += row->escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescape(const std::string str) {
  std::string out;
  out.reserve(str.size());
  for (std::size_t i = 0; i < str.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (str[i] != '\\' || i + 1 == str.size()) {
      out += str[i];
      continue;
    }
    // Taking both characters in one step keeps an escaped backslash from joining with what
    // follows: two backslashes and an n give a backslash and an n, not a newline. An unknown
    // escape just loses its backslash.
    char next = str[++i];
    const auto* row = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                   [next](const auto& r) { return r.escaped == next; });
    out += row != std::end(kEscapes) ? row->plain : next;
  }
  return out;
}

std::string flatten(vstring sv) {
  std::string out;
  for (std::size_t i = 0; i < sv.size(); ++i) {
    out += (i == 0 ? "" : ", ") + sv[i];
  }
  return out;
}

// Keeps the first of equal items and their order: "b", "a", "b" becomes "b", "a".
vstring unique_sv(vstring sv) {
  vstring out;
  for (std::string& item : sv) {
    if (std::find(out.begin(), out.end(), item) == out.end()) {
      out.push_back(std::move(item));
    }
  }
  return out;
}

}  // namespace coil
