// key=value items into coil::Properties (defined in Properties.cpp, which
// builds on the text helpers of Text.h; never the other way round).
#ifndef RTM_BUNDLED_KEYVALUES_H
#define RTM_BUNDLED_KEYVALUES_H

#include <string>
#include <vector>

#include <coil/Properties.h>

namespace RTC {
namespace detail {

// Sets each "key=value" item into props, in order; false at the first item
// that is not key=value, which is copied to bad (it and the items after it
// are not set).
bool setKeyValues(const std::vector<std::string>& items, coil::Properties& props,
                  std::string& bad);

}  // namespace detail
}  // namespace RTC

#endif
