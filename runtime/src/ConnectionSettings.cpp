// What a data connection's properties give: its buffer policy, and the info
// its ports' listeners are told.
#include <cstddef>
#include <iostream>
#include <stdexcept>
#include <string>

#include <coil/Properties.h>

#include "Hooks.h"
#include "Ports.h"

namespace RTC {
namespace {

// The largest buffer.length taken: every slot is made when connecting, so a
// mistyped huge value must not exhaust memory at start-up.
constexpr long kMaxBufferLength = 65536;

// buffer.length, else dataport.buffer.length; the default for a value that is
// missing, no positive number or above kMaxBufferLength.
std::size_t bufferLength(const coil::Properties& props) {
  std::string text = props.getProperty("buffer.length", props.getProperty("dataport.buffer.length"));
  if (text.empty()) {
    return detail::kDefaultBufferLength;
  }
  try {
    std::size_t used = 0;
    long n = std::stol(text, &used);
    if (used == text.size() && n > 0 && n <= kMaxBufferLength) {
      return static_cast<std::size_t>(n);
    }
  } catch (const std::exception&) {
  }
  std::cerr << "buffer.length: '" << text << "' is no number from 1 to " << kMaxBufferLength
            << "; using " << detail::kDefaultBufferLength << std::endl;
  return detail::kDefaultBufferLength;
}

// True for the first of two policy names, false for the second; the
// default (first) for a missing value, and with a line for another one.
bool policyChoice(const coil::Properties& props, const std::string& key, const char* first,
                  const char* second) {
  std::string text = props.getProperty(key, props.getProperty("dataport." + key));
  if (text.empty() || text == first) {
    return true;
  }
  if (text == second) {
    return false;
  }
  std::cerr << key << ": '" << text << "' is not served (" << first << " or " << second
            << "); using " << first << std::endl;
  return true;
}

}  // namespace

namespace detail {

ConnectorInfo connectorInfo(Hooks& network, const ConnectorProfile& cp,
                            const coil::Properties& props) {
  coil::vstring ports;
  for (CORBA::ULong i = 0; i < cp.ports.length(); ++i) {
    if (CORBA::is_nil(cp.ports[i])) {
      continue;
    }
    try {
      ports.push_back(network.referenceString(cp.ports[i]));
    } catch (const CORBA::Exception&) {
    }
  }
  return ConnectorInfo(cp.name, cp.connector_id, ports, props);
}

BufferPolicy bufferPolicy(const coil::Properties& props) {
  BufferPolicy policy;
  policy.length = bufferLength(props);
  policy.overwrite = policyChoice(props, "buffer.write.full_policy", "overwrite", "do_nothing");
  policy.readback = policyChoice(props, "buffer.read.empty_policy", "readback", "do_nothing");
  return policy;
}

}  // namespace detail
}  // namespace RTC
