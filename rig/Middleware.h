// The rig's only calls into extensions of the bundled runtime: the
// component's own execution context, the component's ports by name,
// connections between two ports, and the binding of a consumer.
//
// OpenRTM-aist 1.1 offers each of these through the component's CORBA
// objects instead: the context from get_owned_contexts, narrowed to
// OpenRTM::ExtTrigExecutionContextService for tick(); activate_component
// and its siblings on the component's reference; ports from get_ports,
// connected by RTC::PortService::connect with an RTC::ConnectorProfile; a
// consumer bound by a connector profile that names the provider's IOR.
// Moving the rig onto that API means rewriting this class and nothing else.
#ifndef RIG_MIDDLEWARE_H
#define RIG_MIDDLEWARE_H

#include <rtm/ExecutionContextBase.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include <cstddef>
#include <string>
#include <vector>

namespace rig {

class Middleware {
 public:
  // Takes the component's own execution context. Throws std::runtime_error
  // when it has none or its kind is not contextType.
  Middleware(RTC::RTObject_impl& component, const std::string& contextType);
  Middleware(const Middleware&) = delete;
  Middleware& operator=(const Middleware&) = delete;

  // The context's operation on the component, then, when it was accepted,
  // the one tick of a triggered context that carries it out (no onExecute
  // runs in it). Returns the operation's code; a refused one ticks nothing.
  RTC::ReturnCode_t activate();
  RTC::ReturnCode_t deactivate();
  RTC::ReturnCode_t reset();
  // One tick of a triggered context: one onExecute while ACTIVE.
  void tick();
  RTC::LifeCycleState state();

  // Connects ours to the component's port named theirs, with a ring buffer
  // of bufferLength values, or the middleware's default (8, the oldest
  // overwritten) for 0. Throws std::runtime_error when the component has no
  // such port or the two do not fit.
  void connect(RTC::PortBase& ours, const char* theirs, std::size_t bufferLength);
  // Ends a connection connect made; does nothing when there is none.
  void disconnect(RTC::PortBase& ours, const char* theirs);
  // Ends every connection connect made.
  void disconnectAll();

  // Binds the consumer instance of the component's service port to obj,
  // narrowed to its interface; a nil obj unbinds it. Returns false when the
  // component has no such service port or consumer, or obj has another type.
  bool bindConsumer(const char* port, const char* instance, CORBA::Object_ptr obj);

  // The context itself, for a benchmark that attaches its own components
  // and starts and stops the context (bundled runtime only).
  RTC::ExecutionContextBase& context() { return *m_context; }

 private:
  // The lifecycle operation, then its tick when accepted.
  RTC::ReturnCode_t carryOut(RTC::ReturnCode_t rc);
  RTC::PortBase& portOf(const char* name);

  struct Connection {
    RTC::PortBase* ours;
    RTC::PortBase* theirs;
  };

  RTC::RTObject_impl& m_component;
  RTC::ExecutionContextBase* m_context = nullptr;
  std::vector<Connection> m_connections;
};

}  // namespace rig

#endif
