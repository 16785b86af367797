/*
 * Binds, finds and removes objects in the tree of one CORBA name server. The operations on that
 * tree start from the root context that init looks up, so after the constructor that takes only an
 * ORB, init has to run first. String names are turned into CosNaming::Name by toName and passed to
 * the overloads for those. Binding has two steps: parentContext walks to the context of the last
 * component, then that component alone is bound there.
 */
#include <rtm/CorbaNaming.h>

#include <string>

namespace RTC {
namespace {

// One part of a string name: id and kind split at the last '.'.
CosNaming::NameComponent component(const std::string& part) {
  CosNaming::NameComponent c;
  // "a.b.rtc" gives id "a.b" and kind "rtc". Without a dot, substr(0, npos) takes the whole part
  // as the id.
  const std::string::size_type dot = part.rfind('.');
  c.id = CORBA::string_dup(part.substr(0, dot).c_str());
  c.kind = CORBA::string_dup(dot == std::string::npos ? "" : part.substr(dot + 1).c_str());
  return c;
}

}  // namespace

CorbaNaming::CorbaNaming(CORBA::ORB_ptr orb) : m_orb(CORBA::ORB::_duplicate(orb)) {}

CorbaNaming::CorbaNaming(CORBA::ORB_ptr orb, const char* name_server)
    : m_orb(CORBA::ORB::_duplicate(orb)) {
  init(name_server);
}

CorbaNaming::~CorbaNaming() {}

void CorbaNaming::init(const char* name_server) {
  m_nameServer = name_server == nullptr ? "" : name_server;
  const std::string location = "corbaloc::" + m_nameServer + "/NameService";
  CORBA::Object_var obj = m_orb->string_to_object(location.c_str());
  m_rootContext = CosNaming::NamingContext::_narrow(obj.in());
  // _narrow yields nil for an object that is no naming context, which would otherwise show only at
  // the first use.
  if (CORBA::is_nil(m_rootContext.in())) {
    throw CORBA::BAD_PARAM();
  }
}

bool CorbaNaming::isAlive() {
  try {
    // The nil test comes first because _non_existent is a call to the server through that
    // reference.
    return !CORBA::is_nil(m_rootContext.in()) && !m_rootContext->_non_existent();
  } catch (const CORBA::SystemException&) {
    return false;
  }
}

// Resolves all but the last component, one level at a time: for a/b/c it returns the context a/b,
// owned by the caller. With force, missing levels are created, and they stay if the later bind
// fails.
CosNaming::NamingContext_ptr CorbaNaming::parentContext(const CosNaming::Name& name, bool force) {
  CosNaming::NamingContext_var context = CosNaming::NamingContext::_duplicate(m_rootContext.in());
  for (CORBA::ULong i = 0; i + 1 < name.length(); ++i) {
    CosNaming::Name part;
    part.length(1);
    part[0] = name[i];
    CosNaming::NamingContext_var next;
    try {
      CORBA::Object_var obj = context->resolve(part);
      next = CosNaming::NamingContext::_narrow(obj.in());
    } catch (const CosNaming::NamingContext::NotFound&) {
      if (!force) {
        throw;
      }
      next = context->bind_new_context(part);
    }
    // The name is bound to something other than a context, which force does not replace. The
    // exception carries the unresolved rest: b/c if b in a/b/c is the object.
    if (CORBA::is_nil(next.in())) {
      CosNaming::Name rest;
      rest.length(name.length() - i);
      for (CORBA::ULong j = i; j < name.length(); ++j) {
        rest[j - i] = name[j];
      }
      throw CosNaming::NamingContext::NotFound(CosNaming::NamingContext::not_context, rest);
    }
    context = next;
  }
  return context._retn();
}

// The name needs at least one component. A name already taken raises AlreadyBound, whereas rebind
// replaces the binding.
void CorbaNaming::bind(const CosNaming::Name& name, CORBA::Object_ptr obj, bool force) {
  CosNaming::NamingContext_var parent = parentContext(name, force);
  CosNaming::Name leaf;
  leaf.length(1);
  leaf[0] = name[name.length() - 1];
  parent->bind(leaf, obj);
}

void CorbaNaming::bindByString(const char* string_name, CORBA::Object_ptr obj, bool force) {
  bind(toName(string_name), obj, force);
}

void CorbaNaming::rebind(const CosNaming::Name& name, CORBA::Object_ptr obj, bool force) {
  CosNaming::NamingContext_var parent = parentContext(name, force);
  CosNaming::Name leaf;
  leaf.length(1);
  leaf[0] = name[name.length() - 1];
  parent->rebind(leaf, obj);
}

void CorbaNaming::rebindByString(const char* string_name, CORBA::Object_ptr obj, bool force) {
  rebind(toName(string_name), obj, force);
}

CORBA::Object_ptr CorbaNaming::resolve(const CosNaming::Name& name) {
  return m_rootContext->resolve(name);
}

CORBA::Object_ptr CorbaNaming::resolve(const char* string_name) {
  return resolve(toName(string_name));
}

void CorbaNaming::unbind(const CosNaming::Name& name) { m_rootContext->unbind(name); }

void CorbaNaming::unbind(const char* string_name) { unbind(toName(string_name)); }

CosNaming::NamingContext_ptr CorbaNaming::newContext() { return m_rootContext->new_context(); }

CosNaming::NamingContext_ptr CorbaNaming::bindNewContext(const CosNaming::Name& name, bool force) {
  CosNaming::NamingContext_var parent = parentContext(name, force);
  CosNaming::Name leaf;
  leaf.length(1);
  leaf[0] = name[name.length() - 1];
  return parent->bind_new_context(leaf);
}

CosNaming::Name CorbaNaming::toName(const char* string_name) {
  if (string_name == nullptr || *string_name == '\0') {
    throw CosNaming::NamingContext::InvalidName();
  }
  CosNaming::Name name;
  const std::string text = string_name;
  std::string::size_type begin = 0;
  while (true) {
    const std::string::size_type slash = text.find('/', begin);
    const CORBA::ULong n = name.length();
    name.length(n + 1);
    // Without a further slash the count exceeds what is left and substr stops at the end. Empty
    // parts are kept, so "a//b" gives three components.
    name[n] = component(text.substr(begin, slash - begin));
    if (slash == std::string::npos) {
      break;
    }
    begin = slash + 1;
  }
  return name;
}

std::string CorbaNaming::toString(const CosNaming::Name& name) {
  std::string text;
  for (CORBA::ULong i = 0; i < name.length(); ++i) {
    if (i != 0) {
      text += '/';
    }
    text += static_cast<const char*>(name[i].id);
    const std::string kind = static_cast<const char*>(name[i].kind);
    if (!kind.empty()) {
      text += '.' + kind;
    }
  }
  return text;
}

// The reference stays owned by this object; a caller that keeps it must duplicate it.
CosNaming::NamingContext_ptr CorbaNaming::getRootContext() { return m_rootContext.in(); }

}  // namespace RTC
