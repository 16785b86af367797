/*
 * Reaches naming contexts, components, ports and execution contexts over CORBA and turns the
 * answers into plain fact structs. A path takes one route: the name server is narrowed from its
 * URL, the names are resolved there, and the reference found is narrowed to a component or a
 * naming context. guarded makes a CORBA exception leave as a one-line Failure, while a single
 * entry, execution context or connector peer that fails is noted inside the facts, so the rest is
 * still reported. describe words the system exceptions with the Orb's time bound. A Remote keeps
 * only a reference to its Orb, which must outlive it.
 */
#include "Remote.h"

#include <omniORB4/minorCode.h>

#include <algorithm>
#include <cstdio>

namespace rtctl {
namespace {

// 64 * 1024 * 1024 bytes, kept as text because ORB_init takes its option values as strings.
constexpr const char* kMaxMessageBytes = "67108864";
// The most bindings asked for in one reply while listing a context; longer contexts arrive in
// several replies.
constexpr CORBA::ULong kListChunk = 256;

std::string toName(const CosNaming::NameComponent& component) {
  return nameText({component.id.in(), component.kind.in()});
}

// Assigning a const char* to a CORBA string member copies it, so the result does not depend on
// names staying alive.
CosNaming::Name toCosName(const std::vector<Name>& names) {
  CosNaming::Name name;
  name.length(static_cast<CORBA::ULong>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    name[static_cast<CORBA::ULong>(i)].id = names[i].id.c_str();
    name[static_cast<CORBA::ULong>(i)].kind = names[i].kind.c_str();
  }
  return name;
}

// id() is legal only for kinds that carry a repository id and raises BadKind for others, such as a
// sequence, so those are shown by their kind number instead.
std::string typeText(CORBA::TypeCode_ptr type) {
  switch (type->kind()) {
    case CORBA::tk_objref:
    case CORBA::tk_struct:
    case CORBA::tk_union:
    case CORBA::tk_enum:
    case CORBA::tk_alias:
    case CORBA::tk_except:
      return type->id();
    default:
      return "value of type kind " + std::to_string(static_cast<int>(type->kind()));
  }
}

// A property value as text: strings and numbers as they are, anything else
// as its type.
std::string anyText(const CORBA::Any& value) {
  // Extraction succeeds only when the Any holds that very type, with no numeric conversion, so at
  // most one of these attempts matches. The text still belongs to the Any; returning it as
  // std::string makes the copy.
  const char* text = nullptr;
  if (value >>= text) {
    return text;
  }
  CORBA::Long l;
  CORBA::ULong ul;
  CORBA::Short s;
  CORBA::UShort us;
  CORBA::Double d;
  CORBA::Float f;
  CORBA::Boolean b;
  if (value >>= l) return std::to_string(l);
  if (value >>= ul) return std::to_string(ul);
  if (value >>= s) return std::to_string(s);
  if (value >>= us) return std::to_string(us);
  // std::to_string writes six decimals, so 0.5 becomes "0.500000".
  if (value >>= d) return std::to_string(d);
  if (value >>= f) return std::to_string(f);
  // The to_boolean wrapper is needed because CORBA::Boolean need not be a distinct C++ type that
  // >>= could tell from the other small ones. An octet matches nothing here and ends up as "<value
  // of type kind 10>".
  if (value >>= CORBA::Any::to_boolean(b)) return b ? "true" : "false";
  CORBA::TypeCode_var type = value.type();
  return "<" + typeText(type) + ">";
}

// Keeps the order of the list and any repeated names.
Properties toProperties(const SDOPackage::NVList& list) {
  Properties properties;
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    properties.emplace_back(list[i].name.in(), anyText(list[i].value));
  }
  return properties;
}

std::string kindName(RTC::ExecutionKind kind) {
  switch (kind) {
    case RTC::PERIODIC:
      return "Periodic";
    case RTC::EVENT_DRIVEN:
      return "Event-driven";
    case RTC::OTHER:
      return "Other";
  }
  return "Unknown";
}

// Compares the references without asking the server. True means the same object; false does not
// prove two objects, since one object can have differing references. A nil on either side gives
// false.
bool sameObject(CORBA::Object_ptr a, CORBA::Object_ptr b) {
  return !CORBA::is_nil(a) && !CORBA::is_nil(b) && a->_is_equivalent(b);
}

}  // namespace

Orb::Orb(std::chrono::milliseconds bound) : m_bound(bound) {
  // The options below point into this string, so it has to live until ORB_init returns.
  const std::string ms = std::to_string(bound.count());
  // omniORB reads both timeouts in milliseconds and stops at the pair of null pointers.
  const char* options[][2] = {{"clientCallTimeOutPeriod", ms.c_str()},
                              {"clientConnectTimeOutPeriod", ms.c_str()},
                              {"giopMaxMsgSize", kMaxMessageBytes},
                              {"traceLevel", "0"},
                              {nullptr, nullptr}};
  // A made-up argument list keeps ORB_init away from the tool's real command line. The name is a
  // writable array because argv takes char*.
  int argc = 1;
  char name[] = "rtctl";
  char* argv[] = {name, nullptr};
  m_orb = CORBA::ORB_init(argc, argv, "omniORB4", options);
}

Orb::~Orb() {
  // An exception leaving a destructor would end the program, so a failing destroy is swallowed.
  try {
    m_orb->destroy();
  } catch (const CORBA::Exception&) {
    // Nothing is left to report on the way out.
  }
}

std::string describe(const CORBA::SystemException& error, std::chrono::milliseconds bound) {
  const std::string name = error._name();
  // omniORB 4.2 raises TIMEOUT when a call outlasts its bound; earlier
  // versions raised TRANSIENT with this minor code.
  if (name == "TIMEOUT" || (name == "TRANSIENT" && error.minor() == omni::TRANSIENT_CallTimedout)) {
    // With %g a bound of 5000 ms reads "5 s" and one of 1500 ms "1.5 s".
    const double seconds = static_cast<double>(bound.count()) / 1000.0;
    char text[64];
    std::snprintf(text, sizeof text, "no answer within %g s", seconds);
    return text;
  }
  // Must stay below the timeout test, which picks out the TRANSIENT that stands for a call
  // timeout; here the remaining ones are left.
  if (name == "TRANSIENT") {
    return "not reachable (TRANSIENT)";
  }
  if (name == "OBJECT_NOT_EXIST") {
    return "no such object (OBJECT_NOT_EXIST)";
  }
  if (name == "COMM_FAILURE") {
    return "connection lost (COMM_FAILURE)";
  }
  return "call failed (" + name + ")";
}

// Asks the object's server. A lost connection (COMM_FAILURE) or a TIMEOUT lands in the last
// handler and counts as not gone, because neither proves that the object is missing.
bool vanished(CORBA::Object_ptr object) {
  try {
    return object->_non_existent();
  } catch (const CORBA::OBJECT_NOT_EXIST&) {
    return true;
  } catch (const CORBA::TRANSIENT& error) {
    // A call timeout only shows that the server was slow; any other TRANSIENT is taken as nobody
    // being there.
    return error.minor() != omni::TRANSIENT_CallTimedout;
  } catch (const CORBA::SystemException&) {
    return false;
  }
}

std::string codeName(RTC::ReturnCode_t code) {
  switch (code) {
    case RTC::RTC_OK:
      return "RTC_OK";
    case RTC::RTC_ERROR:
      return "RTC_ERROR";
    case RTC::BAD_PARAMETER:
      return "BAD_PARAMETER";
    case RTC::UNSUPPORTED:
      return "UNSUPPORTED";
    case RTC::OUT_OF_RESOURCES:
      return "OUT_OF_RESOURCES";
    case RTC::PRECONDITION_NOT_MET:
      return "PRECONDITION_NOT_MET";
  }
  // A value outside the known codes is shown by number, so the user still sees what came back.
  return "return code " + std::to_string(static_cast<int>(code));
}

std::string stateName(RTC::LifeCycleState state) {
  switch (state) {
    case RTC::CREATED_STATE:
      return "Created";
    case RTC::INACTIVE_STATE:
      return "Inactive";
    case RTC::ACTIVE_STATE:
      return "Active";
    case RTC::ERROR_STATE:
      return "Error";
  }
  return "Unknown";
}

CosNaming::NamingContext_var Remote::nameServer(const Path& path) {
  const std::string subject = path.serverText();
  return guarded(subject, [&] {
    // string_to_object only builds a reference from the URL. The object's type is not known from
    // that, so _narrow has to ask the server, and an unreachable host shows up here.
    CORBA::Object_var object = m_orb.orb()->string_to_object(path.nameServiceUrl().c_str());
    CosNaming::NamingContext_var root = CosNaming::NamingContext::_narrow(object);
    if (CORBA::is_nil(root)) {
      // guarded handles CORBA exceptions only, so this Failure passes through it with its wording
      // intact.
      throw Failure(subject + ": no naming service there");
    }
    return root;
  });
}

// Needs at least one name, as the naming service refuses an empty one; entries and component check
// that before they call. The naming exceptions are caught inside the lambda because guarded would
// reduce them to their bare names.
CORBA::Object_var Remote::resolve(const Path& path) {
  CosNaming::NamingContext_var root = nameServer(path);
  const CosNaming::Name name = toCosName(path.names);
  // The spelled-out return type makes the lambda hand back an owning Object_var instead of the raw
  // pointer that resolve gives.
  return guarded(path.text, [&]() -> CORBA::Object_var {
    try {
      return root->resolve(name);
    } catch (const CosNaming::NamingContext::NotFound& missing) {
      // rest_of_name starts at the first element that could not be resolved. If a.host_cxt exists
      // but b.rtc in it does not, the message ends in "not found (no 'b.rtc')".
      const CORBA::ULong left = missing.rest_of_name.length();
      const std::string part = left > 0 ? toName(missing.rest_of_name[0]) : std::string();
      if (missing.why == CosNaming::NamingContext::not_context) {
        throw Failure(path.text + ": '" + part + "' is no naming context");
      }
      throw Failure(path.text + ": not found" + (part.empty() ? "" : " (no '" + part + "')"));
    } catch (const CosNaming::NamingContext::InvalidName&) {
      throw Failure(path.text + ": the name service refuses this name");
    } catch (const CosNaming::NamingContext::CannotProceed&) {
      throw Failure(path.text + ": the name service cannot resolve this name");
    }
  });
}

std::vector<EntryFacts> Remote::entries(const Path& path, bool recursive) {
  if (!path.portName.empty()) {
    throw Failure(path.text + ": names a port; cat shows it");
  }
  CosNaming::NamingContext_var context;
  if (path.names.empty()) {
    context = nameServer(path);
  } else {
    CORBA::Object_var object = resolve(path);
    // Decided by kind before any narrowing to a context, since that may have to call the
    // component. A dead one would then throw, whereas leafEntry reports it as a zombie.
    if (path.names.back().kind == "rtc") {
      return {leafEntry(path.names.back(), object)};
    }
    context = guarded(path.text, [&] { return CosNaming::NamingContext::_narrow(object); });
    // Narrowing gives nil for an object that is no naming context, which is then shown as a single
    // entry.
    if (CORBA::is_nil(context)) {
      return {leafEntry(path.names.back(), object)};
    }
  }
  std::vector<CORBA::Object_var> visited;
  // The starting context counts as visited, so a binding further down that leads back to it is not
  // followed. _duplicate gives the vector its own reference beside the one context holds.
  visited.push_back(CORBA::Object::_duplicate(context.in()));
  std::vector<EntryFacts> out;
  guarded(path.text, [&] { listInto(context, recursive, visited, out); });
  return out;
}

void Remote::listInto(CosNaming::NamingContext_ptr context, bool recursive,
                      std::vector<CORBA::Object_var>& visited, std::vector<EntryFacts>& out) {
  // Collects the whole listing first and resolves the bindings afterwards. Each next_n replaces
  // bindings, so every chunk has to be copied into all before the next is fetched. With 600
  // bindings, list gives 256, next_n gives 256 and then 88, and a false from next_n ends the loop.
  CosNaming::BindingList_var bindings;
  CosNaming::BindingIterator_var rest;
  context->list(kListChunk, bindings, rest);
  std::vector<CosNaming::Binding> all;
  for (;;) {
    for (CORBA::ULong i = 0; i < bindings->length(); ++i) {
      all.push_back(bindings[i]);
    }
    // rest is nil when the first reply already held everything.
    if (CORBA::is_nil(rest) || !rest->next_n(kListChunk, bindings)) {
      break;
    }
  }
  if (!CORBA::is_nil(rest)) {
    try {
      rest->destroy();
    } catch (const CORBA::Exception&) {
      // The name service drops an abandoned iterator by itself.
    }
  }
  for (const CosNaming::Binding& binding : all) {
    const CORBA::ULong length = binding.binding_name.length();
    // An empty name has no last element, and length - 1 would wrap around on the unsigned type.
    if (length == 0) {
      continue;
    }
    const CosNaming::NameComponent& leaf = binding.binding_name[length - 1];
    const Name name{leaf.id.in(), leaf.kind.in()};
    CORBA::Object_var object;
    try {
      object = context->resolve(binding.binding_name);
    } catch (const CosNaming::NamingContext::NotFound&) {
      continue;  // unbound while we listed
    }
    if (binding.binding_type != CosNaming::ncontext) {
      out.push_back(leafEntry(name, object));
      continue;
    }
    EntryFacts entry{nameText(name), EntryFacts::Type::Context, std::string(), {}};
    // Without recursive a context is listed by name alone and is not contacted itself.
    if (recursive) {
      try {
        CosNaming::NamingContext_var child = CosNaming::NamingContext::_narrow(object);
        bool seen = false;
        // visited is shared by the whole walk, not just the branch above, so a context bound in
        // two places is expanded once and gets only a note the second time.
        for (const CORBA::Object_var& before : visited) {
          seen = seen || sameObject(before.in(), child.in());
        }
        if (seen) {
          entry.detail = "(listed above)";
        } else if (!CORBA::is_nil(child)) {
          visited.push_back(CORBA::Object::_duplicate(child.in()));
          listInto(child, recursive, visited, entry.children);
        }
      } catch (const CORBA::SystemException& error) {
        // A failure below stays with this entry and its siblings are still listed. Children
        // gathered before the failure are kept.
        entry.detail = describe(error, bound());
      }
    }
    out.push_back(std::move(entry));
  }
}

EntryFacts Remote::leafEntry(const Name& name, CORBA::Object_ptr object) {
  EntryFacts entry{nameText(name), EntryFacts::Type::Object, std::string(), {}};
  // The kind of the name decides what is asked: only "rtc" leads to calls on the object, while a
  // manager or any other object is listed unasked.
  if (name.kind == "mgr") {
    entry.type = EntryFacts::Type::Manager;
  } else if (name.kind == "rtc") {
    try {
      RTC::RTObject_var rtc = RTC::RTObject::_narrow(object);
      if (CORBA::is_nil(rtc)) {
        entry.type = EntryFacts::Type::Zombie;
        entry.detail = "not an RTC";
      } else {
        // Set before componentState makes its calls; if one of them fails, the handler below turns
        // the entry into a zombie with the reason.
        entry.type = EntryFacts::Type::Component;
        entry.detail = componentState(rtc);
      }
    } catch (const CORBA::SystemException& error) {
      entry.type = EntryFacts::Type::Zombie;
      entry.detail = describe(error, bound());
    }
  }
  return entry;
}

// The first owned context decides, or the first participating one if none is owned. A component
// without contexts, or not alive in that one, reads as Created. Failed calls are left to the
// caller: leafEntry makes a zombie of them, componentFacts a Failure.
std::string Remote::componentState(RTC::RTObject_ptr rtc) {
  RTC::ExecutionContextList_var contexts = rtc->get_owned_contexts();
  if (contexts->length() == 0) {
    contexts = rtc->get_participating_contexts();
  }
  if (contexts->length() == 0 || !rtc->is_alive(contexts[0])) {
    return stateName(RTC::CREATED_STATE);
  }
  return stateName(contexts[0]->get_component_state(rtc));
}

RTC::RTObject_var Remote::component(const Path& path) {
  // Both path checks come before resolve, so a wrongly formed request fails without touching the
  // network.
  if (path.names.empty()) {
    throw Failure(path.text + ": names a name server, not a component");
  }
  if (!path.portName.empty()) {
    throw Failure(path.text + ": names a port, not a component");
  }
  CORBA::Object_var object = resolve(path);
  RTC::RTObject_var rtc = guarded(path.text, [&] { return RTC::RTObject::_narrow(object); });
  if (CORBA::is_nil(rtc)) {
    throw Failure(path.text + ": not a component");
  }
  return rtc;
}

// Makes one remote call for each connected peer, to learn its name; everything else is read from
// the profile passed in.
PortFacts Remote::portFacts(const RTC::PortProfile& profile, const std::string& instance,
                            const std::string& label) {
  PortFacts facts;
  facts.label = label;
  facts.name = shortPortName(profile.name.in(), instance);
  facts.properties = toProperties(profile.properties);
  // These look into facts.properties, which therefore has to be filled first.
  facts.portType = lookup(facts.properties, "port.port_type");
  facts.dataType = lookup(facts.properties, "dataport.data_type");
  for (CORBA::ULong i = 0; i < profile.interfaces.length(); ++i) {
    const RTC::PortInterfaceProfile& interface = profile.interfaces[i];
    facts.interfaces.push_back({interface.polarity == RTC::PROVIDED, interface.type_name.in(),
                                interface.instance_name.in()});
  }
  for (CORBA::ULong i = 0; i < profile.connector_profiles.length(); ++i) {
    const RTC::ConnectorProfile& connector = profile.connector_profiles[i];
    ConnectorFacts cf{
        connector.name.in(), connector.connector_id.in(), {}, toProperties(connector.properties)};
    for (CORBA::ULong p = 0; p < connector.ports.length(); ++p) {
      RTC::PortService_ptr peer = connector.ports[p];
      // A connector lists all the ports it joins, this one included; only the others are peers.
      if (CORBA::is_nil(peer) || sameObject(peer, profile.port_ref)) {
        continue;
      }
      try {
        RTC::PortProfile_var peerProfile = peer->get_port_profile();
        cf.peers.push_back(peerProfile->name.in());
      } catch (const CORBA::SystemException& error) {
        // The reason, in brackets, stands in for the name, so an unreachable peer still shows that
        // the connection exists.
        cf.peers.push_back("(" + describe(error, bound()) + ")");
      }
    }
    facts.connectors.push_back(std::move(cf));
  }
  return facts;
}

// path must have at least one name, as it does once component has accepted it.
ComponentFacts Remote::componentFacts(const Path& path, RTC::RTObject_ptr rtc) {
  return guarded(path.text, [&] {
    RTC::ComponentProfile_var profile = rtc->get_component_profile();
    ComponentFacts facts;
    facts.name = nameText(path.names.back());
    facts.instanceName = profile->instance_name.in();
    facts.typeName = profile->type_name.in();
    facts.description = profile->description.in();
    facts.version = profile->version.in();
    facts.vendor = profile->vendor.in();
    facts.category = profile->category.in();
    facts.properties = toProperties(profile->properties);
    facts.state = componentState(rtc);
    const auto addContexts = [&](const RTC::ExecutionContextList& list, bool owned) {
      for (CORBA::ULong i = 0; i < list.length(); ++i) {
        RTC::ExecutionContext_ptr ec = list[i];
        ContextFacts context;
        context.owned = owned;
        // Outside the inner try on purpose of scope: a component that fails this call fails the
        // whole report, while a context that fails only marks its own row.
        context.handle = rtc->get_context_handle(ec);
        try {
          context.running = ec->is_running();
          context.kind = kindName(ec->get_kind());
          context.rate = ec->get_rate();
          context.state = stateName(ec->get_component_state(rtc));
        } catch (const CORBA::SystemException& error) {
          // Values read before the failure remain set, so readers have to look at problem first.
          context.problem = describe(error, bound());
        }
        facts.contexts.push_back(context);
      }
    };
    RTC::ExecutionContextList_var owned = rtc->get_owned_contexts();
    addContexts(owned.in(), true);
    RTC::ExecutionContextList_var participating = rtc->get_participating_contexts();
    addContexts(participating.in(), false);
    for (CORBA::ULong i = 0; i < profile->port_profiles.length(); ++i) {
      const RTC::PortProfile& port = profile->port_profiles[i];
      facts.ports.push_back(
          portFacts(port, facts.instanceName,
                    path.text + ":" + shortPortName(port.name.in(), facts.instanceName)));
    }
    return facts;
  });
}

PortHandle Remote::port(const Path& path) {
  if (path.portName.empty()) {
    throw Failure(path.text + ": names no port (write <component>:<port>)");
  }
  PortHandle handle;
  handle.owner = component(path.owner());
  return guarded(path.text, [&] {
    RTC::ComponentProfile_var profile = handle.owner->get_component_profile();
    const std::string instance = profile->instance_name.in();
    std::string names;
    for (CORBA::ULong i = 0; i < profile->port_profiles.length(); ++i) {
      const RTC::PortProfile& port = profile->port_profiles[i];
      const std::string name = shortPortName(port.name.in(), instance);
      // Accepts the port's short name as well as the full name from the profile.
      if (name == path.portName || path.portName == port.name.in()) {
        handle.port = RTC::PortService::_duplicate(port.port_ref);
        handle.facts = portFacts(port, instance, path.text);
        if (CORBA::is_nil(handle.port)) {
          throw Failure(path.text + ": the component gives no reference for this port");
        }
        // handle is captured by reference, so a plain return would copy it; it is not used again
        // after the move.
        return std::move(handle);
      }
      // Collected for the error message, which can then offer the names that do exist.
      names += (names.empty() ? "" : ", ") + name;
    }
    throw Failure(path.text + ": no port '" + path.portName +
                  "' (ports: " + (names.empty() ? "none" : names) + ")");
  });
}

void Remote::allowTicks(const Path& path, RTC::ExecutionContext_ptr ec) {
  constexpr double kMaxExtraMs = 60000;
  const double rate = guarded(path.text, [&] { return ec->get_rate(); });
  // Written as a negation so that NaN is turned away along with zero and negative rates; the usual
  // bound then stays in force.
  if (!(rate > 0)) {
    return;
  }
  // Two periods in milliseconds are 2000 / rate: 2 ms at 1000 Hz, 4000 ms at 0.5 Hz. At 0.01 Hz it
  // would be 200000 ms, which the cap cuts to 60000.
  const double extraMs = std::min(kMaxExtraMs, 2000.0 / rate);
  // The timeout is set on this reference and takes the place of the ORB-wide one, hence bound plus
  // extra. It is computed afresh from bound, so repeated calls do not add up.
  omniORB::setClientCallTimeout(
      ec, static_cast<CORBA::ULong>(static_cast<double>(bound().count()) + extraMs));
}

RTC::ExecutionContext_var Remote::context(const Path& path, RTC::RTObject_ptr rtc, int handle) {
  RTC::ExecutionContext_var ec = guarded(path.text, [&] { return rtc->get_context(handle); });
  if (CORBA::is_nil(ec)) {
    throw Failure(path.text + ": no execution context with handle " + std::to_string(handle));
  }
  return ec;
}

}  // namespace rtctl
