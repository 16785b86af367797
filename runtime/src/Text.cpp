#include "Text.h"

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <random>

namespace RTC {
namespace detail {
namespace {

// Appends item, trimmed, to items unless it is empty.
void addItem(const std::string& item, std::vector<std::string>& items) {
  std::string trimmed = trim(item);
  if (!trimmed.empty()) {
    items.push_back(trimmed);
  }
}

// Returns true when a parenthesis open before s[from] closes before the next
// entry of a list can have begun: a ')' comes before any ':' or '?', which
// only a port pair holds. A '(' that does not loses its hold at the next
// separator, so that it spoils its own item only.
bool closesInItem(const std::string& s, std::size_t from) {
  std::size_t close = s.find(')', from);
  return close != std::string::npos && s.find_first_of(":?", from) > close;
}

}  // namespace

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string::npos) {
    return "";
  }
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

std::vector<std::string> split(const std::string& s, const char* separators) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find_first_of(separators, start);
    if (end == std::string::npos) {
      end = s.size();
    }
    addItem(s.substr(start, end - start), items);
    start = end + 1;
  }
  return items;
}

std::vector<std::string> splitOutsideParentheses(const std::string& s, char separator) {
  std::vector<std::string> items;
  std::string item;
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch == '(') {
      ++depth;
    } else if (ch == ')' && depth > 0) {
      --depth;
    }
    if (ch == separator && depth > 0 && !closesInItem(s, i + 1)) {
      depth = 0;
    }
    if (ch == separator && depth == 0) {
      addItem(item, items);
      item.clear();
    } else {
      item += ch;
    }
  }
  addItem(item, items);
  return items;
}

bool splitPair(const std::string& item, char separator, std::string& key, std::string& value) {
  std::size_t at = item.find(separator);
  if (at == std::string::npos) {
    return false;
  }
  key = trim(item.substr(0, at));
  value = trim(item.substr(at + 1));
  return !key.empty();
}

std::string quotedReference(const std::string& ref) {
  constexpr std::size_t kShown = 48;
  return "'" + (ref.size() <= kShown ? ref : ref.substr(0, kShown) + "...") + "'";
}

std::string newUuid() {
  static std::mutex mutex;
  static std::random_device device;
  static std::mt19937_64 engine(device());
  unsigned char bytes[16];
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(engine() & 0xffu);
    }
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0fu) | 0x40u);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3fu) | 0x80u);
  char text[37];
  std::snprintf(text, sizeof(text),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace detail
}  // namespace RTC
