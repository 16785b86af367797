// What the data ports' source (Ports.cpp) offers the rest of the runtime.
#ifndef RTM_BUNDLED_PORTS_H
#define RTM_BUNDLED_PORTS_H

#include <rtm/detail/Connector.h>

namespace coil {
class Properties;
}

namespace RTC {
namespace detail {

// A connection's buffer policy from its properties: buffer.length,
// buffer.write.full_policy and buffer.read.empty_policy, each also with the
// prefix "dataport.". A value that is not served is one line on standard
// error and the default.
BufferPolicy bufferPolicy(const coil::Properties& props);

}  // namespace detail
}  // namespace RTC

#endif
