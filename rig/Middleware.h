// The rig's view of the middleware: the control component's execution
// context, the connections between the rig's peer and the component, and
// the binding of the component's consumer.
//
// Through the OpenRTM-aist 1.1 interfaces, as a tool in another process
// would: the context is the component's owned context narrowed to
// OpenRTM::ExtTrigExecutionContextService (activate_component, tick,
// get_component_state on the component's reference), and ports are joined
// by RTC::PortService::connect with an RTC::ConnectorProfile.
//
// Still through extensions of the bundled runtime, marked "bundled runtime
// only" below: the check of the context's kind, deactivate and reset, the
// binding of the consumer, and the context object for the benchmarks.
// deactivate_component and reset_component of a triggered context's CORBA
// object wait until another thread has ticked, and nothing tells that
// thread when the request has arrived; and the bundled runtime does not
// yet bind a consumer from a connector profile's "port.<type>.<instance>"
// entry, which a nil, gone or unreachable provider needs.
#ifndef RIG_MIDDLEWARE_H
#define RIG_MIDDLEWARE_H

#include <rtm/ExecutionContextBase.h>
#include <rtm/RTC.h>
#include <rtm/RTObject.h>

#include <cstddef>
#include <string>
#include <vector>

namespace rig {

class Middleware {
 public:
  // Takes the component's own execution context. Throws std::runtime_error
  // when it has none or its kind is not contextType.
  Middleware(RTC::RTObject_impl& component, RTC::RTObject_impl& peer,
             const std::string& contextType);
  Middleware(const Middleware&) = delete;
  Middleware& operator=(const Middleware&) = delete;

  // The context's operation on the component, then, when it was accepted,
  // the one tick of a triggered context that carries it out (no onExecute
  // runs in it). Returns the operation's code; a refused one ticks nothing.
  RTC::ReturnCode_t activate();
  RTC::ReturnCode_t deactivate();  // bundled runtime only
  RTC::ReturnCode_t reset();       // bundled runtime only
  // One tick of a triggered context: one onExecute while ACTIVE.
  void tick();
  RTC::LifeCycleState state();

  // Joins the peer's port ours to the component's port theirs, with a ring
  // buffer of bufferLength values, or the middleware's default (8, the
  // oldest overwritten) for 0. Throws std::runtime_error when either has
  // no such port or the connection is refused.
  void connect(const char* ours, const char* theirs, std::size_t bufferLength);
  // Ends a connection connect made; does nothing when there is none.
  void disconnect(const char* ours, const char* theirs);
  // Ends every connection connect made.
  void disconnectAll();

  // Binds the consumer instance of the component's service port to obj,
  // narrowed to its interface; a nil obj unbinds it. Returns false when the
  // component has no such service port or consumer, or obj has another
  // type. Bundled runtime only.
  bool bindConsumer(const char* port, const char* instance, CORBA::Object_ptr obj);

  // The context object itself, for the benchmarks, which tick it without a
  // CORBA call and attach components of their own. Bundled runtime only.
  RTC::ExecutionContextBase& context() { return *m_base; }

 private:
  RTC::ReturnCode_t carryOut(RTC::ReturnCode_t rc);

  struct Connection {
    std::string ours;
    std::string theirs;
    RTC::PortService_var port;
    std::string id;
  };

  RTC::RTObject_impl& m_component;
  RTC::RTObject_impl& m_peer;
  RTC::RTObject_var m_self;
  OpenRTM::ExtTrigExecutionContextService_var m_context;
  RTC::ExecutionContextBase* m_base = nullptr;
  std::vector<Connection> m_connections;
};

}  // namespace rig

#endif
