/*
 * Finds property values by key and shortens port names.
 */
#include "Facts.h"

namespace rtctl {

// The first entry wins when a key is repeated.
std::string lookup(const Properties& properties, const std::string& key) {
  for (const auto& entry : properties) {
    if (entry.first == key) {
      return entry.second;
    }
  }
  return std::string();
}

// "Comp0.in" owned by "Comp0" becomes "in"; a bare "Comp0." stays whole, so the result is not cut
// to nothing.
std::string shortPortName(const std::string& profileName, const std::string& instanceName) {
  const std::string prefix = instanceName + ".";
  if (!instanceName.empty() && profileName.size() > prefix.size() &&
      profileName.compare(0, prefix.size(), prefix) == 0) {
    return profileName.substr(prefix.size());
  }
  return profileName;
}

}  // namespace rtctl
