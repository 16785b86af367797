// An execution context: it runs the components attached to it, tick by
// tick, and carries each through its lifecycle.
//
// Per component the states are INACTIVE, ACTIVE and ERROR. ACTIVE has the
// entry action onActivated (after the ports' activateInterfaces), the tick
// action onExecute then onStateUpdate, and the exit action onDeactivated
// (then the ports' deactivateInterfaces). ERROR has the entry action
// onAborting, the tick action onError and the exit action onReset.
//
// A transition is only requested by a call or a fault; it is carried out at
// the start of the next tick: the exit action of the old state, then the
// entry action of the new one, and no tick action in that tick.
//   activate     INACTIVE -> ACTIVE     refused (PRECONDITION_NOT_MET) elsewhere
//   deactivate   ACTIVE   -> INACTIVE   refused elsewhere
//   reset        ERROR    -> INACTIVE   refused elsewhere; onReset non-OK stays in ERROR
//   fault        ACTIVE   -> ERROR      onExecute or onStateUpdate non-OK or throwing
//                                       (onStateUpdate skipped after a failed onExecute),
//                                       onActivated non-OK or throwing
// A callback's exception is caught here and never ends the context.
// Components run in attachment order within each tick.
#ifndef RTM_EXECUTIONCONTEXTBASE_H
#define RTM_EXECUTIONCONTEXTBASE_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rtm/RTC.h>

namespace coil {
class Properties;
}

namespace RTC {

class Manager;
class RTObject_impl;

class ExecutionContextBase {
 public:
  // kind is the exec_cxt.periodic.type name; rate in Hz.
  ExecutionContextBase(const std::string& kind, double rate);
  virtual ~ExecutionContextBase();
  ExecutionContextBase(const ExecutionContextBase&) = delete;
  ExecutionContextBase& operator=(const ExecutionContextBase&) = delete;

  // Request a transition, carried out at the start of the next tick.
  // BAD_PARAMETER for a component not attached here. A periodic context
  // running on its own thread waits (at most a second) for deactivate and
  // reset to be carried out; RTC_ERROR when that time passes. Activation
  // does not wait. setTransitionWaits changes both.
  ReturnCode_t activate_component(RTObject_impl* comp);    // PRECONDITION_NOT_MET unless INACTIVE
  ReturnCode_t deactivate_component(RTObject_impl* comp);  // PRECONDITION_NOT_MET unless ACTIVE
  ReturnCode_t reset_component(RTObject_impl* comp);       // PRECONDITION_NOT_MET unless ERROR
  // As deactivate_component and reset_component, but wait up to `wait` for
  // the transition on every kind of context (a triggered one carries it out
  // when another thread ticks it); RTC_ERROR when that time passes. They
  // return at once when called from a tick of this context or while it is
  // not running. Calls through the context's CORBA object take this path.
  ReturnCode_t deactivate_component(RTObject_impl* comp, std::chrono::milliseconds wait);
  ReturnCode_t reset_component(RTObject_impl* comp, std::chrono::milliseconds wait);
  // Returns the state carried out so far; CREATED_STATE for a component not
  // attached here.
  LifeCycleState get_component_state(RTObject_impl* comp);

  // Attaches comp (INACTIVE) after the components attached before;
  // BAD_PARAMETER when comp is null or attached already.
  ReturnCode_t add_component(RTObject_impl* comp);
  // Detaches comp without any callback; BAD_PARAMETER when not attached.
  ReturnCode_t remove_component(RTObject_impl* comp);
  // Returns the attached components in attachment order.
  std::vector<RTObject_impl*> getComponents() const;

  double get_rate() const;
  // Sets the rate and calls onRateChanged of every component; BAD_PARAMETER
  // unless hz > 0.
  ReturnCode_t set_rate(double hz);

  // Calls onStartup of every component, then lets ticks run;
  // PRECONDITION_NOT_MET when running already.
  ReturnCode_t start();
  // Stops ticking (a periodic context ends its thread after the current
  // tick, a triggered one lets a tick running on another thread end), then
  // calls onShutdown of every component; PRECONDITION_NOT_MET when not
  // running.
  ReturnCode_t stop();
  bool is_running() const;

  // Triggered kinds (SynchExtTriggerEC, ExtTrigExecutionContext): runs
  // exactly one tick on the caller's thread while the context is running
  // (between start and stop). Periodic kind: does nothing.
  virtual void tick();
  // Returns the exec_cxt.periodic.type name of this context.
  const std::string& kind() const;

  // How the requests wait for their transition, read from a component's
  // exec_cxt node with the keys of OpenRTM-aist 2.0 (the manager passes the
  // owner's when it makes the context):
  //   sync_transition        YES or NO for all three; read first
  //   sync_activation        YES: activate_component waits for ACTIVE
  //   sync_deactivation      YES: deactivate_component waits for INACTIVE
  //   sync_reset             YES: reset_component waits for the reset
  //   transition_timeout     seconds (decimal) for all three; read first
  //   activation_timeout, deactivation_timeout, reset_timeout
  //                          how long a synchronous request waits, 0.5 s
  //                          when not given; RTC_ERROR when it passes, the
  //                          request staying pending
  // A value is YES when it holds "YES" in any case, else NO when it holds
  // "NO", else YES with a line (as 2.0 reads it). A request whose key says
  // NO returns at once, on every kind. A request without a key waits as
  // OpenRTM-aist 1.1's does (above), so that 1.1 systems run unchanged.
  void setTransitionWaits(const coil::Properties& exec_cxt);

  // Test hook: hook(comp) runs on the requesting thread each time
  // activate_component, deactivate_component or reset_component (also
  // through the context's CORBA object) has taken a request for comp, never
  // for a refused one, before the call waits for the transition; no lock of
  // the context is held then. A harness that ticks a triggered context learns
  // from it that a request has arrived and a tick will carry it out. An
  // empty hook removes it.
  void setRequestHook(std::function<void(RTObject_impl* comp)> hook);

  // The context's object reference (a new one, which the caller releases);
  // nil while it is not a CORBA object.
  ExecutionContextService_ptr getObjRef() const;
  // Sets the reference getObjRef returns (the manager's job).
  void setObjRef(ExecutionContextService_ptr ref);

 protected:
  // Runs one tick over every attached component.
  void runTick();
  // True when transitions are carried out on a thread of the context's own,
  // so deactivate and reset wait for them.
  virtual bool ownsThread() const { return false; }
  // Called by start() after the onStartup calls and by stop() before the
  // onShutdown calls; a periodic context starts and joins its thread here.
  virtual void startTicking() {}
  virtual void stopTicking() {}

 private:
  friend class Manager;
  // Stops ticking without any callback (shutdown stops every thread first);
  // start() and tick() do nothing afterwards.
  void halt();
  // Carries out a pending or immediate deactivation of comp now, on the
  // caller's thread: onDeactivated and deactivateInterfaces when ACTIVE.
  void deactivateNow(RTObject_impl* comp);
  // Requests deactivation (to INACTIVE from ACTIVE) or reset (from ERROR)
  // and waits up to wait for it; with waitTriggered also on a triggered
  // context.
  ReturnCode_t requestAndWait(RTObject_impl* comp, LifeCycleState from,
                              std::chrono::steady_clock::duration wait, bool waitTriggered);
  // Runs the request hook, if any, for comp.
  void requestTaken(RTObject_impl* comp);
  // Returns once a tick running on another thread (a triggered context
  // ticked from there) has ended; at once on the ticking thread itself.
  void awaitCurrentTick();

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace RTC

#endif
