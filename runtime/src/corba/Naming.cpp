/*
 * Keeps components bound by name at the configured name servers. bind expands the name formats,
 * binds the results at the servers that answer and records them in m_bound; a background thread
 * uses that record to bind them again at servers that come back. m_mutex guards the record and the
 * servers' state, and the thread holds it for a whole round, so bind and unbind wait for a round
 * in progress. A nil root marks a server without a connection, which reach looks up again.
 * publishUnder stands apart from this state and publishes one reference under a URL.
 */
#include "corba/Naming.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <omniORB4/omniORB.h>

#include <rtm/Manager.h>
#include <rtm/RTObject.h>

#include "Log.h"
#include "Text.h"

namespace RTC {
namespace detail {
namespace corba {
namespace {

// A comma-separated list, items trimmed, empty ones dropped.
std::vector<std::string> splitList(const std::string& s) { return split(s, ","); }

// Other spellings, such as "true" or "1", count as no.
bool isYes(const std::string& value) { return value == "YES" || value == "yes" || value == "Yes"; }

std::string hostName() {
  // The zeroed buffer and the size less one keep the text terminated even if a long name is cut.
  char buffer[256] = {0};
  if (::gethostname(buffer, sizeof(buffer) - 1) != 0) {
    return "localhost";
  }
  return buffer;
}

}  // namespace

constexpr unsigned long Naming::kCallTimeoutMs;

// Expands %-specifiers and environment variables in one pass, without expanding inserted values
// again. With host pc1 and instance Arm0, "%h.host_cxt/%n.rtc" becomes "pc1.host_cxt/Arm0.rtc".
// toName splits the result later, so a '/' inside a value adds a level.
std::string formatName(const std::string& format, const coil::Properties& props,
                       const std::string& manager_name) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      char specifier = format[++i];
      std::string instance = props.getProperty("instance_name");
      std::string impl = props.getProperty("implementation_id");
      switch (specifier) {
        case 'n': out += instance; break;
        case 't':
        case 'm': out += props.getProperty("type_name"); break;
        case 'v': out += props.getProperty("version"); break;
        case 'V': out += props.getProperty("vendor"); break;
        case 'c': out += props.getProperty("category"); break;
        case 'i': out += impl; break;
        case 'N':
          // The instance name without its leading implementation id: "Arm0" with id "Arm" gives
          // "0". If it does not start with the id, it is used whole.
          out += instance.compare(0, impl.size(), impl) == 0 ? instance.substr(impl.size()) : instance;
          break;
        case 'h': out += hostName(); break;
        case 'M': out += manager_name; break;
        case 'p': out += std::to_string(::getpid()); break;
        case '%': out += '%'; break;
        // An unknown specifier stays in the text as written.
        default: out += '%'; out += specifier; break;
      }
      continue;
    }
    if (c == '$' && i + 1 < format.size() && (format[i + 1] == '{' || format[i + 1] == '(')) {
      char close = format[i + 1] == '{' ? '}' : ')';
      std::size_t end = format.find(close, i + 2);
      if (end != std::string::npos) {
        const char* value = std::getenv(format.substr(i + 2, end - i - 2).c_str());
        out += value == nullptr ? "" : value;
        // Moves to the closing bracket, and the loop's increment steps past it. An unset variable
        // adds nothing; without a closing bracket the '$' is copied as it is.
        i = end;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Empty parts are dropped, so "/a//b.rtc/" gives the two components a and b.rtc, and an empty text
// gives a name of length 0, which callers must check before binding.
CosNaming::Name toName(const std::string& text) {
  CosNaming::Name name;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string part = text.substr(start, end - start);
    if (!part.empty()) {
      std::size_t dot = part.rfind('.');
      CORBA::ULong n = name.length();
      name.length(n + 1);
      name[n].id = CORBA::string_dup(part.substr(0, dot).c_str());
      name[n].kind = CORBA::string_dup(dot == std::string::npos ? "" : part.substr(dot + 1).c_str());
    }
    start = end + 1;
  }
  return name;
}

Naming::Naming(Manager& manager) : m_manager(manager) {
  coil::Properties& config = manager.getConfig();
  m_enabled = isYes(config.getProperty("naming.enable", "YES")) &&
              config.getProperty("naming.type", "corba") == "corba";
  m_formats = splitList(config.getProperty("naming.formats", "%h.host_cxt/%n.rtc"));
  m_rebind = isYes(config.getProperty("naming.update.rebind", "NO"));
  // atof gives 0 for text that is no number, and then no update thread starts.
  m_interval = std::atof(config.getProperty("naming.update.interval", "10.0").c_str());
  if (!m_enabled) {
    return;
  }
  for (const std::string& entry : splitList(config.getProperty("corba.nameservers", "localhost"))) {
    m_servers.push_back(Server{entry, CosNaming::NamingContext::_nil(), false, false});
  }
  // The thread starts last because it reads the servers and the interval set above. Without it, a
  // server once marked failed is not tried again by bind.
  if (isYes(config.getProperty("naming.update.enable", "YES")) && m_interval > 0) {
    m_updates = std::thread([this] { runUpdates(); });
  }
}

Naming::~Naming() { stopUpdates(); }

// Returns true at once while a root is held, without asking the server; a lost connection shows
// only when a later call fails and resets the root. Called with m_mutex held.
bool Naming::reach(Server& server) {
  if (!CORBA::is_nil(server.root.in())) {
    return true;
  }
  CORBA::ORB_ptr orb = m_manager.getORB();
  if (CORBA::is_nil(orb)) {
    return false;
  }
  const char* why = "no naming context there";
  try {
    CORBA::Object_var obj = orb->string_to_object(("corbaloc::" + server.entry + "/NameService").c_str());
    // Set before _narrow, which may itself call the server. The narrowed reference gets its own
    // limit below, so that a hung server cannot hold m_mutex without end.
    omniORB::setClientCallTimeout(obj.in(), kCallTimeoutMs);
    server.root = CosNaming::NamingContext::_narrow(obj.in());
    if (!CORBA::is_nil(server.root.in())) {
      omniORB::setClientCallTimeout(server.root.in(), kCallTimeoutMs);
      server.reported = false;
      server.failed = false;
      return true;
    }
  } catch (const CORBA::Exception& e) {
    why = e._name();
  }
  server.failed = true;
  // One line per outage: reported is cleared only when the server has answered.
  if (!server.reported) {
    peerLine("naming: no name server answers at " + server.entry + " (" + why +
             "); components are not bound there");
    server.reported = true;
  }
  return false;
}

// Returns false only if the server is lost, which also drops its root. A name the server refuses
// is reported and the next one is tried, so true does not mean that every name was bound.
bool Naming::bindOn(Server& server, const Bound& bound) {
  for (const std::string& text : bound.names) {
    CosNaming::Name name = toName(text);
    if (name.length() == 0) {
      continue;
    }
    try {
      // The contexts on the way, then the component itself.
      CosNaming::Name path;
      // For a/b/c.rtc this creates a, then a/b. AlreadyBound is the usual answer once the contexts
      // exist; if an object that is no context holds the name, the rebind below fails instead.
      for (CORBA::ULong i = 0; i + 1 < name.length(); ++i) {
        path.length(i + 1);
        path[i] = name[i];
        try {
          CosNaming::NamingContext_var created = server.root->bind_new_context(path);
        } catch (const CosNaming::NamingContext::AlreadyBound&) {
        }
      }
      // rebind rather than bind, so that an entry left under the same name by an earlier run is
      // replaced.
      server.root->rebind(name, bound.ref.in());
    } catch (const CORBA::SystemException& e) {
      log(LogLevel::Warn, "naming: " + server.entry + ": " + e._name());
      server.root = CosNaming::NamingContext::_nil();
      server.failed = true;
      return false;
    } catch (const CORBA::UserException& e) {
      peerLine("naming: cannot bind " + text + " at " + server.entry + ": " + e._name());
    }
  }
  return true;
}

bool Naming::bindAll(Server& server) {
  for (const auto& b : m_bound) {
    if (!bindOn(server, b.second)) {
      return false;
    }
  }
  return true;
}

void Naming::bind(RTObject_impl* comp) {
  if (!m_enabled) {
    return;
  }
  Bound bound;
  bound.ref = comp->getObjRef();
  if (CORBA::is_nil(bound.ref.in())) {
    return;
  }
  coil::Properties& props = comp->getProperties();
  std::string manager_name = m_manager.getConfig().getProperty("manager.instance_name", "manager");
  std::vector<std::string> formats = m_formats;
  // A component's own formats replace the configured ones; they are not added to them.
  if (!props.getProperty("naming.formats").empty()) {
    formats = splitList(props.getProperty("naming.formats"));
  }
  std::string joined;
  for (const std::string& format : formats) {
    bound.names.push_back(formatName(format, props, manager_name));
    joined += (joined.empty() ? "" : ",") + bound.names.back();
  }
  props.setProperty("naming.names", joined);
  std::lock_guard<std::mutex> lock(m_mutex);
  // A server that did not answer is left to the periodic check, so that it
  // delays the start once, not once per component.
  for (Server& server : m_servers) {
    if (!server.failed && reach(server)) {
      bindOn(server, bound);
    }
  }
  // Recorded even if no server answered, since the update thread binds from this record later.
  m_bound[comp] = bound;
}

// Removes the names only where a root is held; it does not try to reach other servers. A refused
// unbind, such as for a name already gone, is ignored.
void Naming::unbind(RTObject_impl* comp) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_bound.find(comp);
  if (it == m_bound.end()) {
    return;
  }
  for (Server& server : m_servers) {
    if (CORBA::is_nil(server.root.in())) {
      continue;
    }
    for (const std::string& text : it->second.names) {
      try {
        server.root->unbind(toName(text));
      } catch (const CORBA::SystemException& e) {
        log(LogLevel::Warn, "naming: " + server.entry + ": " + e._name());
        server.root = CosNaming::NamingContext::_nil();
        // Leaves the loop over the names, as the root is now nil; the next server is still
        // handled.
        break;
      } catch (const CORBA::UserException&) {
      }
    }
  }
  // Erased under the same lock as the unbinding, so no update round can bind the names again
  // afterwards.
  m_bound.erase(it);
}

void Naming::stopUpdates() {
  {
    // Setting the flag under the mutex keeps the thread from missing the wake-up between its test
    // and its wait. The lock must be released before join, because the thread needs the mutex to
    // leave wait_for. A second call does nothing more, as the thread is no longer joinable.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_updates.joinable()) {
    m_updates.join();
  }
}

// Every interval: a server that did not answer is tried again and given
// every name once it does; with naming.update.rebind every name is bound
// again everywhere.
void Naming::runUpdates() {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(m_interval));
  // wait_for releases the mutex while waiting and returns the flag: false after a full period
  // starts a round, true ends the thread.
  while (!m_wake.wait_for(lock, period, [&] { return m_stopping; })) {
    for (Server& server : m_servers) {
      bool was_down = CORBA::is_nil(server.root.in());
      if (!(was_down || m_rebind) || !reach(server)) {
        continue;
      }
      if (was_down) {
        log(LogLevel::Info, "naming: " + server.entry + " answers again");
      }
      // A server restarted since the last round fails the first call on the
      // old connection (COMM_FAILURE); looked up anew, it answers at once.
      if (!bindAll(server) && reach(server)) {
        // The result is not needed: a second failure leaves the root nil, and the next round tries
        // again.
        bindAll(server);
      }
    }
  }
}

// Returns an empty string on success, else a message for the user. "corbaname::pc1:2809#a/b.rtc"
// is looked up as "corbaloc::pc1:2809/NameService", and the reference is bound as b.rtc in context
// a. An address with its own '/' keeps the key it names.
std::string publishUnder(CORBA::ORB_ptr orb, const std::string& url, CORBA::Object_ptr ref) {
  const std::string scheme = "corbaname:";
  std::size_t hash = url.find('#');
  if (url.compare(0, scheme.size(), scheme) != 0 || hash == std::string::npos ||
      hash + 1 == url.size()) {
    return "a provider is published under corbaname:<address>#<name>, not " + quotedReference(url);
  }
  std::string address = url.substr(scheme.size(), hash - scheme.size());
  if (address.find('/') == std::string::npos) {
    address += "/NameService";
  }
  try {
    CORBA::Object_var root = orb->string_to_object(("corbaloc:" + address).c_str());
    CosNaming::NamingContextExt_var names = CosNaming::NamingContextExt::_narrow(root.in());
    if (CORBA::is_nil(names.in())) {
      return quotedReference(url) + " names no naming service";
    }
    // The server parses the name itself, by the standard's string syntax, which is why
    // NamingContextExt is needed here.
    CosNaming::Name_var path = names->to_name(url.substr(hash + 1).c_str());
    CosNaming::NamingContext_var context = CosNaming::NamingContext::_duplicate(names.in());
    CosNaming::Name step;
    step.length(1);
    // Goes down one context at a time and creates those missing, stopping before the last
    // component.
    for (CORBA::ULong i = 0; i + 1 < path->length(); ++i) {
      step[0] = path[i];
      CORBA::Object_var next;
      try {
        next = context->resolve(step);
      } catch (const CosNaming::NamingContext::NotFound&) {
        next = context->bind_new_context(step);
      }
      context = CosNaming::NamingContext::_narrow(next.in());
      if (CORBA::is_nil(context.in())) {
        return "'" + std::string(path[i].id.in()) + "' in " + quotedReference(url) +
               " is bound to an object that is no naming context";
      }
    }
    step[0] = path[path->length() - 1];
    // Replaces an existing binding, so publishing again under the same URL updates the reference.
    context->rebind(step, ref);
    return "";
  } catch (const CORBA::Exception& e) {
    return "cannot publish under " + quotedReference(url) + " (" + e._name() + ")";
  }
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
