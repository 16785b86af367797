// The two forms of a system file, each read into and written from the same
// SystemProfile. Profile.cpp picks one and checks what both require.
#ifndef RTCTL_PROFILEFORMS_H
#define RTCTL_PROFILEFORMS_H

#include <string>

#include "Profile.h"

namespace rtctl {

// Both throw Failure("<origin>: ...") for text they cannot read.
SystemProfile readXml(const std::string& text, const std::string& origin);
SystemProfile readYaml(const std::string& text, const std::string& origin);

std::string writeXml(const SystemProfile& profile);
std::string writeYaml(const SystemProfile& profile);

// "true" or "1" in any case; anything else is false.
bool profileBool(const std::string& text);

// A whole number as the file gives it; throws Failure naming what for text
// that is none.
long profileLong(const std::string& text, const std::string& what);
double profileDouble(const std::string& text, const std::string& what);

}  // namespace rtctl

#endif
