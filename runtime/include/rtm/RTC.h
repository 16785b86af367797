// Basic vocabulary of the RT-component framework: return codes, execution
// context handles and the component lifecycle states.
#ifndef RTM_RTC_H
#define RTM_RTC_H

#include <omniORB4/CORBA.h>

namespace RTC {

enum ReturnCode_t {
  RTC_OK,
  RTC_ERROR,
  BAD_PARAMETER,
  UNSUPPORTED,
  OUT_OF_RESOURCES,
  PRECONDITION_NOT_MET
};

// Identifies an execution context to a component's callbacks: 0 for the
// context the component owns, 1000 and up for contexts it was added to.
typedef CORBA::ULong ExecutionContextHandle_t;
typedef ExecutionContextHandle_t UniqueId;

enum LifeCycleState {
  CREATED_STATE,
  INACTIVE_STATE,
  ACTIVE_STATE,
  ERROR_STATE
};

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
