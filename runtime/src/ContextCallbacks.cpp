/*
 * Calls into a component on behalf of an execution context, so that an exception from a callback
 * or a port ends here and does not unwind the tick or request that made the call. invoke() holds
 * the component's callback mutex, turns the outcome into a return code and words the failure; its
 * caller decides whether that text goes on to reportError(). The two port functions share
 * switchInterfaces(), which handles each port's exceptions separately and reports them to the log
 * alone.
 */
#include "ContextCallbacks.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <typeinfo>

#include <omniORB4/CORBA.h>

#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include "Log.h"

namespace RTC {
namespace detail {
namespace {

const char* completionName(CORBA::CompletionStatus status) {
  switch (status) {
    case CORBA::COMPLETED_YES:
      return "YES";
    case CORBA::COMPLETED_NO:
      return "NO";
    case CORBA::COMPLETED_MAYBE:
      return "MAYBE";
  }
  return "?";
}

// The type of a C++ exception as its source names it.
std::string typeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; if it fails, the
  // mangled name is used.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

}  // namespace

ReturnCode_t invoke(RTObject_impl* comp, Callback callback, UniqueId id, const char* what,
                    std::string* failure) {
  std::string text;
  // Stays RTC_ERROR when the callback throws, since the assignment from the call is then not
  // reached.
  ReturnCode_t rc = RTC_ERROR;
  bool threw = true;
  try {
    // Recursive, so a callback that leads to another invoke() on the same component and thread
    // does not block itself. Unwinding releases it before a handler builds the text.
    std::lock_guard<std::recursive_mutex> serial(callbackMutex(*comp));
    rc = (comp->*callback)(id);
    // Success leaves failure untouched, so a caller that tests it for being empty must pass in an
    // empty string.
    if (rc == RTC_OK) {
      return rc;
    }
    threw = false;
    text = std::string("returned ") + toString(rc);
  } catch (const CORBA::SystemException& e) {
    // Caught ahead of its base CORBA::Exception, which has no minor code or completion status to
    // show.
    std::ostringstream out;
    out << "raised CORBA::" << e._name() << " (minor 0x" << std::hex << e.minor() << std::dec;
    if (const char* minor = e.NP_minorString()) {
      out << " " << minor;
    }
    out << ", completed " << completionName(e.completed()) << ")";
    text = out.str();
  } catch (const CORBA::Exception& e) {
    text = std::string("raised ") + e._rep_id();
  } catch (const std::exception& e) {
    text = "threw " + typeName(typeid(e)) + " (" + e.what() + ")";
  } catch (...) {
    text = "threw an exception of unknown type";
  }
  if (threw) {
    log(LogLevel::Error,
                std::string(comp->getInstanceName()) + ": " + what + " " + text);
  }
  if (failure != nullptr) {
    *failure = text;
  }
  return rc;
}

void reportError(RTObject_impl* comp, const char* callback, const std::string& failure) {
  std::cerr << comp->getInstanceName() << ": " << callback << " " << failure
            << "; the component is in ERROR until it is reset" << std::endl;
}

namespace {

// Calls activateInterfaces (or deactivateInterfaces) of every port of comp.
void switchInterfaces(RTObject_impl* comp, bool on) {
  for (PortBase* port : comp->getPorts()) {
    std::string failure;
    try {
      if (on) {
        port->activateInterfaces();
      } else {
        port->deactivateInterfaces();
      }
    } catch (const CORBA::Exception& e) {
      failure = e._name();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    if (!failure.empty()) {
      log(LogLevel::Error,
                  std::string(comp->getInstanceName()) + "." + port->getName() +
                      (on ? ": activateInterfaces: " : ": deactivateInterfaces: ") + failure);
    }
  }
}

}  // namespace

void activateInterfaces(RTObject_impl* comp) { switchInterfaces(comp, true); }

void deactivateInterfaces(RTObject_impl* comp) { switchInterfaces(comp, false); }

}  // namespace detail
}  // namespace RTC
