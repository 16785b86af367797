// The rig's view of the middleware: the control component's execution
// context, the connections between the rig's peer and the component, and
// the binding of the component's consumer.
//
// Only through the OpenRTM-aist 1.1 interfaces, as a tool in another
// process would: the context is the component's owned context narrowed to
// OpenRTM::ExtTrigExecutionContextService (activate_component, tick,
// get_component_state on the component's reference), ports are joined by
// RTC::PortService::connect with an RTC::ConnectorProfile, and a consumer
// is bound by a connection of its service port whose profile carries the
// provider entry "port.<type>.<instance>" with the provider's IOR.
//
// deactivate_component and reset_component of a triggered context return
// only once a tick has carried the transition out, and so does
// activate_component where the context activates synchronously (OpenRTM-aist
// 2.0's default), so the rig makes those calls on a helper thread and ticks
// once when the request has reached the context; a tick before would run one
// cycle too many. On the bundled runtime the context says so through its
// request hook; on an installed middleware the rig takes the helper thread
// waiting inside the call for that (Linux shows a thread's state in
// /proc/self/task/<tid>/status). Every wait is bounded: a call that does not
// return within 30 s ends the process with a line on standard error.
#ifndef RIG_MIDDLEWARE_H
#define RIG_MIDDLEWARE_H

#include <rtm/RTC.h>
#include <rtm/RTObject.h>
#include <rtm/idl/OpenRTMSkel.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rig {

// Ends the process with the line "rig: <what>; ending the process" on
// standard error's own descriptor (a scenario's transcript may hold
// std::cerr): a call into the middleware that never returns would otherwise
// hang whoever waits for the rig.
[[noreturn]] void giveUp(const std::string& what);

class Middleware {
 public:
  // Takes the component's own execution context. Throws std::runtime_error
  // when it has none, cannot be triggered, or the component was not given
  // contextType as its exec_cxt.periodic.type.
  Middleware(RTC::RTObject_impl& component, RTC::RTObject_impl& peer,
             const std::string& contextType);
  Middleware(const Middleware&) = delete;
  Middleware& operator=(const Middleware&) = delete;

  // Takes the request hook off the context.
  ~Middleware();

  // The context's operation on the component, then, when it was accepted,
  // the one tick of a triggered context that carries it out (no onExecute
  // runs in it on OpenRTM-aist 1.1). Returns the operation's code; a
  // refused one ticks nothing. Throws std::runtime_error when a request
  // never reaches the context (after one tick, so that nothing is left
  // waiting).
  RTC::ReturnCode_t activate();
  RTC::ReturnCode_t deactivate();
  RTC::ReturnCode_t reset();
  // One tick of a triggered context: one onExecute while ACTIVE.
  void tick();
  RTC::LifeCycleState state();

  // A lifecycle call on the helper thread (Middleware.cpp).
  struct Call;

  // Joins the peer's port ours to the component's port theirs, with a ring
  // buffer of bufferLength values, or the middleware's default (8, the
  // oldest overwritten) for 0. Throws std::runtime_error when either has
  // no such port or the connection is refused.
  void connect(const char* ours, const char* theirs, std::size_t bufferLength);
  // Ends a connection connect made; does nothing when there is none.
  void disconnect(const char* ours, const char* theirs);
  // Ends every connection connect and bindConsumer made.
  void disconnectAll();

  // Ends the connection that bound the consumer of the component's service
  // port before, if any; then, unless ior is empty, connects that port
  // alone with "port.<type>.<instance>" = ior ("nil" binds nothing). The
  // middleware narrows the reference; one of another interface leaves the
  // consumer unbound without failing the connection. Returns false when the
  // component has no such port or refuses the connection.
  bool bindConsumer(const char* port, const char* type, const char* instance,
                    const std::string& ior);

 private:
  // Makes the call on a helper thread, and ticks once when the request has
  // reached the context (or once after it returned RTC_OK without the
  // context saying so).
  RTC::ReturnCode_t callWaitingForTick(const std::function<RTC::ReturnCode_t()>& call);

  struct Connection {
    std::string ours;
    std::string theirs;
    RTC::PortService_var port;
    std::string id;
  };
  RTC::ReturnCode_t connectProfile(RTC::ConnectorProfile& profile, const std::string& ours,
                                   const std::string& theirs);

  RTC::RTObject_impl& m_component;
  RTC::RTObject_impl& m_peer;
  RTC::RTObject_var m_self;
  OpenRTM::ExtTrigExecutionContextService_var m_context;
  // The call on the helper thread, shared with the context's request hook.
  std::shared_ptr<Call> m_call;
  std::vector<Connection> m_connections;
};

}  // namespace rig

#endif
