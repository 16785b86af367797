// Where the runtime library joins its layers: the core (which reaches the
// network only through Hooks.h and Transport.h) and the network layer
// (corba/) with its transports. A transport of its own folder and library is
// registered here too.
#include <mutex>

#include "Hooks.h"
#include "Transport.h"
#include "corba/DataTransport.h"
#include "corba/Network.h"
#include "shm/SharedMemoryTransport.h"

namespace RTC {
namespace detail {

void joinLayers() {
  static std::once_flag joined;
  std::call_once(joined, [] {
    registerTransport("corba_cdr", &corba::makeCdrTransport);
    registerTransport("shared_memory", &shm::makeSharedMemoryTransport);
    registerNetwork(&corba::makeNetwork);
  });
}

}  // namespace detail
}  // namespace RTC
