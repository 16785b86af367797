/*
 * Keeps one process-wide log file, and beside it a rate-limited channel to standard error.
 * configureLog opens the file and then publishes an atomic threshold; log tests that threshold
 * without the lock, so unwanted lines cost little, and takes the mutex only to write. Whenever the
 * mutex is free, a threshold of 0 or more means that the file was opened. peerLine shares none of
 * this state and works while the log is off.
 */
#include "Log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include <coil/Properties.h>
#include <rtm/detail/RepeatLimiter.h>

namespace RTC {
namespace detail {
namespace {

struct LevelName {
  LogLevel level;
  const char* name;
};

// clang-format off
// level                 logger.log_level name
constexpr LevelName kLevelNames[] = {
    {LogLevel::Fatal,    "FATAL"},
    {LogLevel::Error,    "ERROR"},
    {LogLevel::Warn,     "WARN"},
    {LogLevel::Info,     "INFO"},
    {LogLevel::Debug,    "DEBUG"},
    {LogLevel::Trace,    "TRACE"},
    {LogLevel::Verbose,  "VERBOSE"},
    {LogLevel::Paranoid, "PARANOID"},
};
// clang-format on
static_assert(sizeof(kLevelNames) / sizeof(kLevelNames[0]) ==
                  static_cast<std::size_t>(LogLevel::Paranoid) + 1,
              "one name per level");

// Indexes the table by the enum's value, so the rows must stay in enum order; the static_assert
// checks only how many there are.
const char* levelName(LogLevel level) { return kLevelNames[static_cast<int>(level)].name; }

std::string upper(std::string s) {
  // The lambda takes unsigned char because std::toupper is undefined for the negative values a
  // plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// "%p" in a file name stands for the process id.
std::string expandFileName(const std::string& pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A '%' not followed by 'p' is copied as it stands. With process id 42, "rtc%p.log" becomes
    // "rtc42.log" and "a%%p" becomes "a%42".
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'p') {
      out += std::to_string(::getpid());
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

struct LogState {
  std::mutex mutex;
  std::ofstream file;
  // -1 while the log is off; else the most verbose level written.
  std::atomic<int> threshold{-1};
};

LogState& state() {
  static LogState* s = new LogState();  // outlives every static destructor
  return *s;
}

}  // namespace

bool logEnabled(LogLevel level) {
  // Smaller is more severe: at threshold 3 (Info), Warn (2) passes and Debug (4) does not, and -1
  // lets nothing pass. Relaxed order is enough because log looks at the file again under the
  // mutex.
  return static_cast<int>(level) <= state().threshold.load(std::memory_order_relaxed);
}

void log(LogLevel level, const std::string& message) {
  if (!logEnabled(level)) {
    return;
  }
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Another thread may have closed the file between the check above and the lock.
  if (!s.file.is_open()) {
    return;
  }
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm_buf;
  ::localtime_r(&t, &tm_buf);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm_buf);
  char millis[8];
  std::snprintf(millis, sizeof(millis), ".%03ld", ms);
  s.file << stamp << millis << " " << levelName(level) << ": " << message << std::endl;
}

void configureLog(const coil::Properties& config) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Switched off first, so that each early return below leaves the log off.
  s.threshold = -1;
  if (s.file.is_open()) {
    s.file.close();
  }
  if (upper(config.getProperty("logger.enable", "NO")) != "YES") {
    return;
  }
  std::string level = upper(config.getProperty("logger.log_level", "INFO"));
  int threshold = static_cast<int>(LogLevel::Info);
  if (level == "SILENT") {
    return;
  }
  // A name that matches no row leaves the threshold at Info.
  for (const LevelName& row : kLevelNames) {
    if (level == row.name) {
      threshold = static_cast<int>(row.level);
    }
  }
  std::string file_name = expandFileName(config.getProperty("logger.file_name", "rtc%p.log"));
  s.file.open(file_name, std::ios::out | std::ios::app);
  if (!s.file.is_open()) {
    std::cerr << "logger.file_name: cannot open '" << file_name << "'; the log stays off"
              << std::endl;
    return;
  }
  // Set last, once the file is open, so no caller passes logEnabled for a file that failed to
  // open.
  s.threshold = threshold;
}

void peerLine(const std::string& line) {
  static std::mutex* mutex = new std::mutex();  // outlive every static destructor
  static RepeatLimiter* limiter = new RepeatLimiter(std::chrono::seconds(10));
  std::string written;
  {
    // Guards the limiter only; the write happens after the lock is released, so a slow standard
    // error does not hold up other callers here.
    std::lock_guard<std::mutex> lock(*mutex);
    written = limiter->pass(line, RepeatLimiter::Clock::now());
  }
  if (!written.empty()) {
    std::cerr << written << std::endl;
  }
}

void closeLog() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.threshold = -1;
  if (s.file.is_open()) {
    s.file.close();
  }
}

}  // namespace detail
}  // namespace RTC
