// The components' names in the CORBA naming service.
//
// Keys: naming.enable (YES), corba.nameservers (localhost; comma-separated
// host[:port], port 2809 by default), naming.formats (%h.host_cxt/%n.rtc;
// comma-separated, a component's own properties may override it),
// naming.update.enable (YES), naming.update.interval (10.0 s),
// naming.update.rebind (NO). Each formatted name is split at "/", each part
// at its last "." into id and kind; missing contexts are created and the
// component bound with rebind, replacing a stale binding. A server that does
// not answer within kCallTimeout costs one line on standard error; it is
// tried again every update interval, and all names are bound there once it
// answers.
#ifndef RTM_BUNDLED_CORBA_NAMING_H
#define RTM_BUNDLED_CORBA_NAMING_H

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <coil/Properties.h>

namespace RTC {

class Manager;
class RTObject_impl;

namespace detail {
namespace corba {

// Returns the name format with its specifiers replaced (see Naming.h's
// table in the runtime README).
std::string formatName(const std::string& format, const coil::Properties& props,
                       const std::string& manager_name);
// Splits "a.k/b.c" into the CosNaming name (a, k), (b, c).
CosNaming::Name toName(const std::string& text);
// Binds ref under the name of a corbaname: URL (corbaname::host:port[/key]
// #a/b), creating the contexts on the way (Hooks::publishName).
std::string publishUnder(CORBA::ORB_ptr orb, const std::string& url, CORBA::Object_ptr ref);

class Naming {
 public:
  // The longest one call to a name server may take.
  static constexpr unsigned long kCallTimeoutMs = 1000;

  explicit Naming(Manager& manager);
  ~Naming();
  Naming(const Naming&) = delete;
  Naming& operator=(const Naming&) = delete;

  // Binds comp under each of its formatted names on every reachable server,
  // and stores them in its property naming.names.
  void bind(RTObject_impl* comp);
  // Unbinds comp's names on every server that answers.
  void unbind(RTObject_impl* comp);
  // Ends the periodic check.
  void stopUpdates();

 private:
  struct Server {
    std::string entry;
    CosNaming::NamingContext_var root;  // nil while unreachable
    bool reported = false;
    bool failed = false;  // did not answer the last time it was tried
  };
  struct Bound {
    std::vector<std::string> names;
    CORBA::Object_var ref;
  };

  // Resolves server's root context when it is not known; false when it does
  // not answer (reported once).
  bool reach(Server& server);
  // Binds names to ref on server; false when the server stopped answering.
  bool bindOn(Server& server, const Bound& bound);
  // Binds every component's names on server; false as bindOn.
  bool bindAll(Server& server);
  void runUpdates();

  Manager& m_manager;
  bool m_enabled;
  std::vector<std::string> m_formats;
  bool m_rebind;
  double m_interval;
  std::mutex m_mutex;  // guards everything below; held through server calls
  std::vector<Server> m_servers;
  std::map<RTObject_impl*, Bound> m_bound;
  bool m_stopping = false;
  std::condition_variable m_wake;
  std::thread m_updates;
};

}  // namespace corba
}  // namespace detail
}  // namespace RTC

#endif
