/*
 * Reads and edits NVLists, sequences of a name and a CORBA Any, mostly for values that are
 * strings. Lookups by name rest on find_index, a linear search that returns the first match, and
 * on stringOf, which gives null both for a missing name and for a value of another type. The
 * string helpers turn that null into false or an empty string, whereas find throws. Conversion to
 * and from coil::Properties carries string values only.
 */
#include <rtm/NVUtil.h>

#include <cstring>
#include <sstream>
#include <string>

#include <coil/stringutil.h>

namespace NVUtil {
namespace {

// The string an any holds, or null.
const char* stringOf(const CORBA::Any& value) {
  const char* text = nullptr;
  // The pointer still belongs to the Any, so it holds only until that Any is changed or destroyed.
  return (value >>= text) ? text : nullptr;
}

const char* stringOf(const SDOPackage::NVList& nv, const char* name) {
  const CORBA::Long index = find_index(nv, name);
  return index < 0 ? nullptr : stringOf(nv[static_cast<CORBA::ULong>(index)].value);
}

}  // namespace

void copyFromProperties(SDOPackage::NVList& nv, const coil::Properties& prop) {
  const std::vector<std::string> keys = prop.propertyNames();
  // Whatever nv held is lost: its length becomes the number of keys and each element is
  // overwritten.
  nv.length(static_cast<CORBA::ULong>(keys.size()));
  for (CORBA::ULong i = 0; i < nv.length(); ++i) {
    // The name member takes over the duplicate and frees it. The Any below copies its string, so
    // the temporary from getProperty may end with the statement.
    nv[i].name = CORBA::string_dup(keys[i].c_str());
    nv[i].value <<= prop.getProperty(keys[i]).c_str();
  }
}

void copyToProperties(coil::Properties& prop, const SDOPackage::NVList& nv) {
  for (CORBA::ULong i = 0; i < nv.length(); ++i) {
    const char* text = stringOf(nv[i].value);
    // Values of other types are skipped, and keys of prop that nv does not name keep their values.
    if (text != nullptr) {
      prop.setProperty(static_cast<const char*>(nv[i].name), text);
    }
  }
}

coil::Properties toProperties(const SDOPackage::NVList& nv) {
  coil::Properties prop;
  copyToProperties(prop, nv);
  return prop;
}

const CORBA::Any& find(const SDOPackage::NVList& nv, const char* name) {
  const CORBA::Long index = find_index(nv, name);
  if (index < 0) {
    // The exception is a std::string, so a handler for std::exception does not catch it.
    throw std::string("Not found");
  }
  return nv[static_cast<CORBA::ULong>(index)].value;
}

CORBA::Long find_index(const SDOPackage::NVList& nv, const char* name) {
  if (name == nullptr) {
    return -1;
  }
  for (CORBA::ULong i = 0; i < nv.length(); ++i) {
    if (std::strcmp(nv[i].name, name) == 0) {
      return static_cast<CORBA::Long>(i);
    }
  }
  return -1;
}

bool isString(const SDOPackage::NVList& nv, const char* name) {
  return stringOf(nv, name) != nullptr;
}

bool isStringValue(const SDOPackage::NVList& nv, const char* name, const char* value) {
  const char* text = stringOf(nv, name);
  return text != nullptr && value != nullptr && std::strcmp(text, value) == 0;
}

std::string toString(const SDOPackage::NVList& nv, const char* name) {
  const char* text = stringOf(nv, name);
  return text == nullptr ? "" : text;
}

bool appendStringValue(SDOPackage::NVList& nv, const char* name, const char* value) {
  if (name == nullptr || value == nullptr) {
    return false;
  }
  const CORBA::Long index = find_index(nv, name);
  if (index < 0) {
    const CORBA::ULong n = nv.length();
    nv.length(n + 1);
    nv[n] = newNV(name, value);
    return true;
  }
  CORBA::Any& held = nv[static_cast<CORBA::ULong>(index)].value;
  const char* text = stringOf(held);
  if (text == nullptr) {
    return false;
  }
  // Copied because the insertion into held below releases the string that text points to.
  const std::string current = text;
  for (const std::string& item : coil::split(current, ",")) {
    // Whole items are compared: with "a,b" held, adding "b" changes nothing and still returns
    // true, while adding "c" gives "a,b,c".
    if (item == value) {
      return true;
    }
  }
  const std::string joined = current.empty() ? value : current + "," + value;
  held <<= joined.c_str();
  return true;
}

void append(SDOPackage::NVList& dest, const SDOPackage::NVList& src) {
  // Taken before the resize, as the place where src's elements begin. Names are not compared, so a
  // name in both lists ends up twice and find_index returns dest's own.
  const CORBA::ULong n = dest.length();
  dest.length(n + src.length());
  for (CORBA::ULong i = 0; i < src.length(); ++i) {
    dest[n + i] = src[i];
  }
}

std::ostream& dump(std::ostream& out, const SDOPackage::NVList& nv) {
  for (CORBA::ULong i = 0; i < nv.length(); ++i) {
    const char* text = stringOf(nv[i].value);
    out << static_cast<const char*>(nv[i].name) << ": "
        << (text == nullptr ? "not a string value" : text) << std::endl;
  }
  return out;
}

void dump(const SDOPackage::NVList& nv) { dump(std::cout, nv); }

std::string toString(const SDOPackage::NVList& nv) {
  std::ostringstream out;
  dump(out, nv);
  return out.str();
}

}  // namespace NVUtil
