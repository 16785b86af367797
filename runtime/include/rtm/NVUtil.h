// Helpers for name-value lists (SDOPackage::NVList, alias RTC::NVList): the
// properties of connector, port and component profiles.
#ifndef RTM_NVUTIL_H
#define RTM_NVUTIL_H

#include <iostream>
#include <string>

#include <coil/Properties.h>
#include <rtm/idl/SDOPackageSkel.h>

namespace NVUtil {

// An entry of that name holding value (any type the ORB can put in an any;
// a const char* becomes a string).
template <class Value>
SDOPackage::NameValue newNV(const char* name, Value value) {
  SDOPackage::NameValue nv;
  nv.name = CORBA::string_dup(name);
  nv.value <<= value;
  return nv;
}

// Replaces nv by one string entry per leaf of prop, named as
// prop.propertyNames() names them.
void copyFromProperties(SDOPackage::NVList& nv, const coil::Properties& prop);
// Sets prop's key for every entry of nv that holds a string; other entries
// are skipped.
void copyToProperties(coil::Properties& prop, const SDOPackage::NVList& nv);
coil::Properties toProperties(const SDOPackage::NVList& nv);

// The value of the first entry of that name; throws std::string("Not found")
// when there is none.
const CORBA::Any& find(const SDOPackage::NVList& nv, const char* name);
// The index of the first entry of that name, -1 when there is none.
CORBA::Long find_index(const SDOPackage::NVList& nv, const char* name);
// Whether the first entry of that name holds a string (that string).
bool isString(const SDOPackage::NVList& nv, const char* name);
bool isStringValue(const SDOPackage::NVList& nv, const char* name, const char* value);
// The string of the first entry of that name; "" when there is none or it
// holds no string.
std::string toString(const SDOPackage::NVList& nv, const char* name);

// Adds a string entry; when an entry of that name holds a string already,
// value is appended to it after a comma, unless it is one of its
// comma-separated items. False when that entry holds no string.
bool appendStringValue(SDOPackage::NVList& nv, const char* name, const char* value);
// Appends every entry of src to dest.
void append(SDOPackage::NVList& dest, const SDOPackage::NVList& src);

// One line per entry, "name: value", or "name: not a string value".
std::ostream& dump(std::ostream& out, const SDOPackage::NVList& nv);
// dump on standard output.
void dump(const SDOPackage::NVList& nv);
// The text dump writes.
std::string toString(const SDOPackage::NVList& nv);

}  // namespace NVUtil

#endif
