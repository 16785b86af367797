// Reading a list parameter ("0.5,0.25,0.25") into a std::vector: the
// runtime converts a parameter with operator>>, which the standard library
// has for no vector, so the component brings its own, as 1.1 components do.
#ifndef VECTORCONVERT_H
#define VECTORCONVERT_H

#include <istream>
#include <string>
#include <vector>

#include <coil/stringutil.h>

namespace std {

// One word of the stream, split at commas; an item that does not convert
// keeps the element's old value.
template <typename T>
istream& operator>>(istream& in, vector<T>& v) {
  string word;
  if (!(in >> word)) {
    return in;
  }
  coil::vstring items = coil::split(word, ",");
  v.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    coil::stringTo(v[i], items[i].c_str());
  }
  return in;
}

}  // namespace std

#endif
