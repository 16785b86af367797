// Helpers the demo components share: reading their configuration keys from
// the instance's properties (where the manager puts the keys of rtc.conf
// under <category>.<type_name>. and of the component's config_file), and
// ending the process when a component cannot start as configured.
#ifndef DEMO_DEMOCONFIG_H
#define DEMO_DEMOCONFIG_H

#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include <string>

namespace demo {

// Returns the value of key in the component's properties with blanks around
// it removed, or def when the key is absent or empty.
std::string configText(RTC::RTObject_impl& comp, const char* key, const char* def);

// Reads key as a number within [lo, hi] into value (def when absent).
// Refuses, with error naming the key, when the text is not such a number.
bool configNumber(RTC::RTObject_impl& comp, const char* key, double def, double lo, double hi,
                  double& value, std::string& error);

// As configNumber, for a whole number.
bool configInteger(RTC::RTObject_impl& comp, const char* key, long def, long lo, long hi,
                   long& value, std::string& error);

// Writes "<component>: <error>" on standard error and ends the process at
// once with exit status 1: the demo has no use without that component, and
// the manager's own shutdown cannot be entered from inside its activation.
[[noreturn]] void failStart(const char* component, const std::string& error);

// Writes "[<component>] <text>" as one line on standard error. The demo
// components report there, so that standard output carries only the control
// component's lines.
void logLine(const char* component, const std::string& text);

// Sets tm to the current wall-clock time.
void stampNow(RTC::Time& tm);

// Registers a demo component's factory with manager: implementation and
// type name `name`, category "Demo", a periodic data-flow component of at
// most one instance.
void registerFactory(RTC::Manager* manager, const char* name, const char* description,
                     RTC::RtcNewFunc create, RTC::RtcDeleteFunc destroy);

template <class Component>
RTC::RTObject_impl* createComponent(RTC::Manager* manager) {
  return new Component(manager);
}

// The destructor is virtual through RTObject_impl.
inline void deleteComponent(RTC::RTObject_impl* rtc) { delete rtc; }

template <class Component>
void registerFactory(RTC::Manager* manager, const char* name, const char* description) {
  registerFactory(manager, name, description, createComponent<Component>, deleteComponent);
}

}  // namespace demo

#endif
