// What the provider side of the rig does, as a scenario or a test sets it:
// the object the component's consumer is bound to and the answers of the
// scripted provider. No middleware header is needed to name them.
#ifndef RIG_PROVIDERTYPES_H
#define RIG_PROVIDERTYPES_H

#include <cstdint>

namespace rig {

// What the consumer of the component is bound to: nothing, the scripted
// provider, an object that no longer exists, or a loopback endpoint nobody
// listens on.
enum class Service { Nil, Live, Gone, Unreachable };

// One answer of the scripted provider's status query: a word, or raising
// CORBA::TRANSIENT.
struct ProviderAnswer {
  bool raises;
  std::uint32_t word;
};

}  // namespace rig

#endif
