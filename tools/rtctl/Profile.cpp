/*
 * Reads and writes system profiles as XML or YAML and converts the texts found in them.
 * detectFormat picks the format from the first characters, and readProfile passes the text to the
 * matching reader and then checks the result, so both formats meet the same demands. The number
 * helpers throw Failure instead of returning a partly read value.
 */
#include "Profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Errors.h"
#include "ProfileForms.h"

namespace rtctl {
namespace {

// What every reader of the format refuses to go without.
void check(const SystemProfile& profile, const std::string& origin) {
  for (const ComponentDecl& c : profile.components) {
    if (c.id.empty() || c.pathUri.empty() || c.instanceName.empty()) {
      throw Failure(origin + ": a component without id, pathUri or instanceName ('" +
                    c.instanceName + "')");
    }
  }
  // Shared by data and service connectors, which have to meet the same demands.
  const auto connectors = [&](const std::vector<ConnectorDecl>& list) {
    for (const ConnectorDecl& c : list) {
      if (c.id.empty() || c.name.empty() || c.source.portName.empty() ||
          c.target.portName.empty()) {
        throw Failure(origin + ": a connector without connectorId, name or port names ('" +
                      c.id + "')");
      }
    }
  };
  connectors(profile.dataConnectors);
  connectors(profile.serviceConnectors);
}

}  // namespace

bool profileBool(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Any other text, "yes" or an empty one included, is false.
  return lower == "true" || lower == "1";
}

long profileLong(const std::string& text, const std::string& what) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text has to be used up: "12a" stops at 'a' and is refused.
  if (text.empty() || *end != '\0' || errno == ERANGE) {
    throw Failure(what + " '" + text + "' is no whole number");
  }
  return value;
}

double profileDouble(const std::string& text, const std::string& what) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also accepts "inf" and "nan", which the last test refuses.
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    throw Failure(what + " '" + text + "' is no number");
  }
  return value;
}

std::string formatDouble(double value) {
  // Room for the largest double: 309 digits before the point, 17 after it, plus sign, point and
  // terminator.
  char text[400];
  // The fewest decimals that read back the same, at least one, no exponent.
  for (int decimals = 1; decimals <= 17; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // 2 gives "2.0" at once, and 0.125 needs three decimals.
    if (std::strtod(text, nullptr) == value) {
      return text;
    }
  }
  // Reached by values such as 1e-20, which read back as 0 at 17 decimals; this form may have an
  // exponent.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

ProfileFormat detectFormat(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '<') {
    return ProfileFormat::Xml;
  }
  // A byte-order mark before the '<'.
  if (text.compare(0, 4, "\xEF\xBB\xBF<") == 0) {
    return ProfileFormat::Xml;
  }
  // Empty or blank text ends up here too.
  return ProfileFormat::Yaml;
}

SystemProfile readProfile(const std::string& text, ProfileFormat format,
                          const std::string& origin) {
  SystemProfile profile =
      format == ProfileFormat::Xml ? readXml(text, origin) : readYaml(text, origin);
  check(profile, origin);
  return profile;
}

std::string writeProfile(const SystemProfile& profile, ProfileFormat format) {
  return format == ProfileFormat::Xml ? writeXml(profile) : writeYaml(profile);
}

}  // namespace rtctl
