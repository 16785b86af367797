// rtctl's side of the network: one client ORB whose every call is bounded
// in time, the name service, and components, contexts and ports reached
// through the RTC interfaces alone. Each operation throws Failure with one
// line naming what could not be reached, found or read, and why.
#ifndef RTCTL_REMOTE_H
#define RTCTL_REMOTE_H

#include <omniORB4/CORBA.h>

#include <RTC.hh>
#include <chrono>
#include <omniORB4/Naming.hh>
#include <string>
#include <vector>

#include "Errors.h"
#include "Facts.h"
#include "Path.h"

namespace rtctl {

// The client ORB. A call that gets no answer within bound, or a connection
// not made within it, raises TRANSIENT. Replies up to 64 MiB are read, so
// that profiles carrying a port's last image set still arrive.
class Orb {
 public:
  explicit Orb(std::chrono::milliseconds bound);
  ~Orb();
  Orb(const Orb&) = delete;
  Orb& operator=(const Orb&) = delete;

  CORBA::ORB_ptr orb() const { return m_orb.in(); }
  std::chrono::milliseconds bound() const { return m_bound; }

 private:
  std::chrono::milliseconds m_bound;
  CORBA::ORB_var m_orb;
};

// Why a call failed, in words: "no answer within 5 s", "not reachable
// (TRANSIENT)", "no such object (OBJECT_NOT_EXIST)" and so on.
std::string describe(const CORBA::SystemException& error, std::chrono::milliseconds bound);

// True when object is gone for certain: its server says it does not exist,
// or nobody takes the connection any more. False for a server that does not
// answer in time.
bool vanished(CORBA::Object_ptr object);

// The name of a return code, e.g. "PRECONDITION_NOT_MET".
std::string codeName(RTC::ReturnCode_t code);

// A state as users read it: Created, Inactive, Active, Error.
std::string stateName(RTC::LifeCycleState state);

// A port found through its component, with what its profile said.
struct PortHandle {
  RTC::RTObject_var owner;
  RTC::PortService_var port;
  PortFacts facts;
};

class Remote {
 public:
  explicit Remote(const Orb& orb) : m_orb(orb) {}

  // What ls shows for path: the bindings of the context (or name server)
  // it names, with recursive those of every context below too; else the one
  // entry of what it names.
  std::vector<EntryFacts> entries(const Path& path, bool recursive);

  // The component path names; refuses a path that names a port or anything
  // that is not an RTC::RTObject.
  RTC::RTObject_var component(const Path& path);
  ComponentFacts componentFacts(const Path& path, RTC::RTObject_ptr rtc);
  // The port path names (it must name one).
  PortHandle port(const Path& path);
  // The context with handle of rtc (0: the one it owns).
  RTC::ExecutionContext_var context(const Path& path, RTC::RTObject_ptr rtc, int handle);

  // Lets calls on ec that wait for its next tick take two of its periods
  // (at most a minute) beyond the bound, so that a slow context still
  // answers in time.
  void allowTicks(const Path& path, RTC::ExecutionContext_ptr ec);

  // Runs call, turning a CORBA exception into Failure("<subject>: <why>").
  template <class Call>
  auto guarded(const std::string& subject, Call&& call) -> decltype(call());

  std::chrono::milliseconds bound() const { return m_orb.bound(); }
  CORBA::ORB_ptr orb() const { return m_orb.orb(); }

 private:
  CosNaming::NamingContext_var nameServer(const Path& path);
  CORBA::Object_var resolve(const Path& path);
  // Raises what the name service raises; a context below that cannot be
  // listed gets the reason as its detail. visited stops a cycle.
  void listInto(CosNaming::NamingContext_ptr context, bool recursive,
                std::vector<CORBA::Object_var>& visited, std::vector<EntryFacts>& out);
  EntryFacts leafEntry(const Name& name, CORBA::Object_ptr object);
  std::string componentState(RTC::RTObject_ptr rtc);
  PortFacts portFacts(const RTC::PortProfile& profile, const std::string& instance,
                      const std::string& label);

  const Orb& m_orb;
};

template <class Call>
auto Remote::guarded(const std::string& subject, Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const CORBA::SystemException& error) {
    throw Failure(subject + ": " + describe(error, bound()));
  } catch (const CORBA::Exception& error) {
    throw Failure(subject + ": " + error._name());
  }
}

}  // namespace rtctl

#endif
