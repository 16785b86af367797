// A context ticking on its own thread at its rate, against absolute
// deadlines on the monotonic clock: the period does not drift, and after an
// overrun the next tick waits for the next deadline still in the future
// rather than catching up.
#ifndef RTM_PERIODICEXECUTIONCONTEXT_H
#define RTM_PERIODICEXECUTIONCONTEXT_H

#include <memory>

#include <rtm/ExecutionContextBase.h>

namespace RTC {

class PeriodicExecutionContext : public ExecutionContextBase {
 public:
  explicit PeriodicExecutionContext(double rate = 1000.0);
  ~PeriodicExecutionContext() override;

 protected:
  bool ownsThread() const override { return true; }
  void startTicking() override;
  void stopTicking() override;

 private:
  struct Thread;
  std::unique_ptr<Thread> m_thread;
};

}  // namespace RTC

#endif
