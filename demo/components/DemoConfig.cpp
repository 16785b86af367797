/*
 * Reads a component's settings as text, turns them into range-checked numbers, and provides the
 * logging, time stamping and factory registration the components share. Whole numbers go through
 * the number reader, which goes through the text reader, so trimming and defaults work alike for
 * them. A refused setting returns false with the reason in error and leaves value untouched; the
 * caller then decides whether to end the process.
 */
#include "DemoConfig.h"

#include <coil/Properties.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace demo {

std::string configText(RTC::RTObject_impl& comp, const char* key, const char* def) {
  std::string text = comp.getProperties().getProperty(key, "");
  const char* ws = " \t\r\n";
  std::size_t b = text.find_first_not_of(ws);
  if (b == std::string::npos) {
    return def;
  }
  return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

bool configNumber(RTC::RTObject_impl& comp, const char* key, double def, double lo, double hi,
                  double& value, std::string& error) {
  std::string text = configText(comp, key, "");
  if (text.empty()) {
    value = def;
    return true;
  }
  // strtod sets errno on overflow but does not clear it on success, so an older value would look
  // like a failure here.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The end check refuses trailing text such as "5px", and the finite check is needed because
  // strtod accepts "nan", which passes both range comparisons.
  if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v) || v < lo || v > hi) {
    char range[96];
    std::snprintf(range, sizeof range, "a number from %g to %g", lo, hi);
    error = std::string(key) + " is '" + text + "', not " + range;
    return false;
  }
  value = v;
  return true;
}

bool configInteger(RTC::RTObject_impl& comp, const char* key, long def, long lo, long hi,
                   long& value, std::string& error) {
  double v = 0.0;
  if (!configNumber(comp, key, static_cast<double>(def), static_cast<double>(lo),
                    static_cast<double>(hi), v, error)) {
    return false;
  }
  // "2.0" and "1e3" pass as whole numbers; "2.5" is refused.
  if (v != std::floor(v)) {
    error = std::string(key) + " is '" + configText(comp, key, "") + "', not a whole number";
    return false;
  }
  value = static_cast<long>(v);
  return true;
}

void failStart(const char* component, const std::string& error) {
  std::cout.flush();
  std::cerr << component << ": " << error << std::endl;
  // _Exit runs no static destructors or exit handlers, hence the explicit flush of standard output
  // above.
  std::_Exit(1);
}

void logLine(const char* component, const std::string& text) {
  std::cerr << ("[" + std::string(component) + "] " + text + "\n") << std::flush;
}

void stampNow(RTC::Time& tm) {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto sec = std::chrono::duration_cast<std::chrono::seconds>(since);
  tm.sec = static_cast<CORBA::ULong>(sec.count());
  // Only the remainder below one second goes here, so nsec stays under 1000000000.
  tm.nsec = static_cast<CORBA::ULong>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since - sec).count());
}

void registerFactory(RTC::Manager* manager, const char* name, const char* description,
                     RTC::RtcNewFunc create, RTC::RtcDeleteFunc destroy) {
  // clang-format off
  const char* profile[] = {
      // key               value
      "implementation_id", name,
      "type_name",         name,
      "description",       description,
      "version",           "1.0",
      "vendor",            "Quorvex demo",
      "category",          "Demo",
      "activity_type",     "PERIODIC",
      "kind",              "DataFlowComponent",
      "max_instance",      "1",
      "language",          "C++",
      "lang_type",         "compile",
      "",
  };
  // clang-format on
  static_assert(sizeof(profile) / sizeof(profile[0]) == 23, "eleven pairs and the end mark");
  // No count is passed: the empty string closes the table, so new pairs go before it and raise the
  // asserted 23 by two each.
  coil::Properties props(profile);
  manager->registerFactory(props, create, destroy);
}

}  // namespace demo
