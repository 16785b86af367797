/*
 * Turns the configured time-out into a checked number of milliseconds, formats a bound as ORB
 * start-up arguments and keeps one bound for the whole process. Reading and formatting leave the
 * kept value alone; it changes only through setCallBound, and being atomic it can be read from
 * other threads without a lock.
 */
#include "CallBound.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include <coil/Properties.h>

namespace RTC {
namespace detail {
namespace {

std::atomic<long long> g_callBoundMs{kDefaultCallBound.count()};

}  // namespace

std::chrono::milliseconds readCallBound(const coil::Properties& config) {
  const std::string text = config.getProperty("corba.call_timeout");
  if (text.empty()) {
    return kDefaultCallBound;
  }
  char* end = nullptr;
  errno = 0;
  const long long ms = std::strtoll(text.c_str(), &end, 10);
  // Text left after the digits refuses the value: "250ms" leaves end at the m.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || ms < 0 ||
      ms > kMaxCallBound.count()) {
    std::cerr << "corba.call_timeout: '" << text
              << "' is no number of milliseconds from 0 to " << kMaxCallBound.count()
              << "; using " << kDefaultCallBound.count() << std::endl;
    return kDefaultCallBound;
  }
  return std::chrono::milliseconds(ms);
}

std::vector<std::string> callBoundOrbArguments(std::chrono::milliseconds bound) {
  return {"-ORBclientCallTimeOutPeriod", std::to_string(bound.count())};
}

void setCallBound(std::chrono::milliseconds bound) { g_callBoundMs = bound.count(); }

std::chrono::milliseconds callBound() { return std::chrono::milliseconds(g_callBoundMs.load()); }

}  // namespace detail
}  // namespace RTC
