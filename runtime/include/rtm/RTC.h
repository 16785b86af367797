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

}  // namespace RTC

#endif
