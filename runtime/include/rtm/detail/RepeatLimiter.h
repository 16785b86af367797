// Keeps a line that repeats from flooding standard error: the first line of
// a kind passes at once; while more of that kind follow, at most one passes
// per window, saying how many were left out since the last one. Lines are
// of one kind when their text is equal. The runtime writes its lines about
// failing peers (sends, lookups, naming) through one of these.
#ifndef RTM_DETAIL_REPEATLIMITER_H
#define RTM_DETAIL_REPEATLIMITER_H

#include <chrono>
#include <cstddef>
#include <iterator>
#include <map>
#include <string>

namespace RTC {
namespace detail {

class RepeatLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // Kinds remembered at most; beyond, those quiet for a window are forgotten.
  static constexpr std::size_t kMostKinds = 256;

  explicit RepeatLimiter(Clock::duration window) : m_window(window) {}

  // The line to write for this occurrence of line at now: line itself the
  // first time, and once a window has passed since the last one written
  // (with the count of those left out in between, if any); else "" (left
  // out).
  std::string pass(const std::string& line, Clock::time_point now) {
    auto it = m_kinds.find(line);
    if (it == m_kinds.end()) {
      forgetQuiet(now);
      m_kinds.emplace(line, Kind{now, 0});
      return line;
    }
    Kind& kind = it->second;
    if (now - kind.written < m_window) {
      ++kind.omitted;
      return "";
    }
    const std::size_t omitted = kind.omitted;
    kind = Kind{now, 0};
    if (omitted == 0) {
      return line;
    }
    return line + " (" + std::to_string(omitted) + " more since the last such line)";
  }

 private:
  struct Kind {
    Clock::time_point written;
    std::size_t omitted;
  };

  void forgetQuiet(Clock::time_point now) {
    if (m_kinds.size() < kMostKinds) {
      return;
    }
    for (auto it = m_kinds.begin(); it != m_kinds.end();) {
      it = now - it->second.written >= m_window ? m_kinds.erase(it) : std::next(it);
    }
    if (m_kinds.size() >= kMostKinds) {
      m_kinds.clear();
    }
  }

  const Clock::duration m_window;
  std::map<std::string, Kind> m_kinds;
};

}  // namespace detail
}  // namespace RTC

#endif
