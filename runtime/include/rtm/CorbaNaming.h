// A client of a CORBA naming service: binds, looks up and unbinds objects
// under names written "id.kind/id.kind/...". Each part is split at its last
// '.' into id and kind; a part without '.' has an empty kind.
//
//   RTC::CorbaNaming naming(manager->getORB(), "localhost:2809");
//   CORBA::Object_var obj = naming.resolve("host.host_cxt/ConsoleIn0.rtc");
//
// Calls go through the ORB given, so the manager's ORB bounds each of them.
// Failures are the naming service's exceptions (CosNaming::NamingContext::
// NotFound, ...) and the ORB's (CORBA::TRANSIENT, ...), as raised.
#ifndef RTM_CORBANAMING_H
#define RTM_CORBANAMING_H

#include <string>

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

namespace RTC {

class CorbaNaming {
 public:
  explicit CorbaNaming(CORBA::ORB_ptr orb);
  // Also init(name_server).
  CorbaNaming(CORBA::ORB_ptr orb, const char* name_server);
  virtual ~CorbaNaming();
  CorbaNaming(const CorbaNaming&) = delete;
  CorbaNaming& operator=(const CorbaNaming&) = delete;

  // Takes the root context of "host[:port]" (port 2809 by default), as
  // corbaloc::<name_server>/NameService. Raises CORBA::BAD_PARAM when that
  // is no naming context.
  void init(const char* name_server);
  // Whether the root context answers.
  bool isAlive();

  // bind fails with AlreadyBound when the name is bound; rebind replaces the
  // binding. force: the missing contexts on the path are made (else
  // NotFound).
  void bind(const CosNaming::Name& name, CORBA::Object_ptr obj, bool force = true);
  void bindByString(const char* string_name, CORBA::Object_ptr obj, bool force = true);
  void rebind(const CosNaming::Name& name, CORBA::Object_ptr obj, bool force = true);
  void rebindByString(const char* string_name, CORBA::Object_ptr obj, bool force = true);
  // A new reference, which the caller releases.
  CORBA::Object_ptr resolve(const CosNaming::Name& name);
  CORBA::Object_ptr resolve(const char* string_name);
  void unbind(const CosNaming::Name& name);
  void unbind(const char* string_name);

  // A new context of the naming service, bound nowhere.
  CosNaming::NamingContext_ptr newContext();
  // Makes and binds a context under name.
  CosNaming::NamingContext_ptr bindNewContext(const CosNaming::Name& name, bool force = true);

  // Converts between the two forms of a name.
  CosNaming::Name toName(const char* string_name);
  std::string toString(const CosNaming::Name& name);

  // The root context (not duplicated; nil before init).
  CosNaming::NamingContext_ptr getRootContext();

 private:
  // The context holding name's last part (a new reference), its missing
  // contexts made when force.
  CosNaming::NamingContext_ptr parentContext(const CosNaming::Name& name, bool force);

  CORBA::ORB_var m_orb;
  std::string m_nameServer;
  CosNaming::NamingContext_var m_rootContext;
};

}  // namespace RTC

#endif
