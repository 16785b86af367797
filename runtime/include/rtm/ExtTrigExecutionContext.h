// Contexts ticked from outside: each tick() call runs exactly one tick on
// the caller's thread. ExtTrigExecutionContext runs the same synchronous way
// here (OpenRTM-aist runs it on a thread of its own that tick() wakes).
#ifndef RTM_EXTTRIGEXECUTIONCONTEXT_H
#define RTM_EXTTRIGEXECUTIONCONTEXT_H

#include <string>

#include <rtm/ExecutionContextBase.h>

namespace RTC {

class SynchExtTriggerEC : public ExecutionContextBase {
 public:
  explicit SynchExtTriggerEC(double rate = 1000.0);
  void tick() override;

 protected:
  SynchExtTriggerEC(const std::string& kind, double rate);
};

class ExtTrigExecutionContext : public SynchExtTriggerEC {
 public:
  explicit ExtTrigExecutionContext(double rate = 1000.0);
};

}  // namespace RTC

#endif
