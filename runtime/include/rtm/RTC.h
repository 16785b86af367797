// Basic vocabulary of the RT-component framework: return codes, execution
// context handles and the component lifecycle states, with the generated
// RTC interfaces they belong to.
#ifndef RTM_RTC_H
#define RTM_RTC_H

#include <iostream>
#include <string>
#include <vector>

#include <coil/Properties.h>
#include <rtm/idl/OpenRTMSkel.h>

// Marks the module init functions a component exports (extern "C"
// <TypeName>Init): the export attribute on Windows, nothing elsewhere.
#if defined(_WIN32)
#define DLL_EXPORT __declspec(dllexport)
#else
#define DLL_EXPORT
#endif

// RTC::ReturnCode_t (RTC_OK, RTC_ERROR, BAD_PARAMETER, UNSUPPORTED,
// OUT_OF_RESOURCES, PRECONDITION_NOT_MET), RTC::LifeCycleState
// (CREATED_STATE, INACTIVE_STATE, ACTIVE_STATE, ERROR_STATE) and
// RTC::ExecutionContextHandle_t come from the generated RTC interfaces, so
// that the values a callback returns are the ones that travel on the wire.
namespace RTC {

// Identifies an execution context to a component's callbacks: 0 for the
// context the component owns, 1000 and up for contexts it was added to.
typedef ExecutionContextHandle_t UniqueId;

typedef coil::Properties Properties;

// Names for logs and transcripts (bundled runtime only): "RTC_OK" ... and
// "CREATED", "INACTIVE", "ACTIVE", "ERROR".
inline const char* toString(ReturnCode_t code) {
  switch (code) {
    case RTC_OK:
      return "RTC_OK";
    case RTC_ERROR:
      return "RTC_ERROR";
    case BAD_PARAMETER:
      return "BAD_PARAMETER";
    case UNSUPPORTED:
      return "UNSUPPORTED";
    case OUT_OF_RESOURCES:
      return "OUT_OF_RESOURCES";
    case PRECONDITION_NOT_MET:
      return "PRECONDITION_NOT_MET";
  }
  return "UNKNOWN";
}

inline const char* toString(LifeCycleState state) {
  switch (state) {
    case CREATED_STATE:
      return "CREATED";
    case INACTIVE_STATE:
      return "INACTIVE";
    case ACTIVE_STATE:
      return "ACTIVE";
    case ERROR_STATE:
      return "ERROR";
  }
  return "UNKNOWN";
}

}  // namespace RTC

#endif
