// The shared_memory transport of data connections with ports of other
// processes on the same host, push: the InPort serves a PortSharedMemory
// object per connection (published under the same keys as corba_cdr's
// InPortCdr object, dataport.corba_cdr.inport_ior and inport_ref); the
// OutPort creates the segments, writes each value's CDR octets into one and
// tells the InPort by a call.
//
// With an OpenRTM-aist 2.0 peer the connection speaks its protocol: one
// segment, setEndian and put per value, the reader decoding a copy. When the
// InPort is this runtime's it also publishes kRingKey, and the OutPort then
// uses a ring of segments (buffer length + 1): the value is written once,
// into a free segment, put_slot names it, and the reader's value borrows
// the segment's pixels until its next read (see SharedMemoryRing.idl).
#ifndef RTM_BUNDLED_SHM_SHAREDMEMORYTRANSPORT_H
#define RTM_BUNDLED_SHM_SHAREDMEMORYTRANSPORT_H

#include <memory>

#include "Transport.h"

namespace RTC {
namespace detail {
namespace shm {

// Published by an InPort of this runtime: the number of segments its
// OutPort may keep for the connection. OpenRTM-aist 2.0 ignores it.
constexpr char kRingKey[] = "dataport.quorvex.shared_memory.segments";
// The segment size a connection asks for (OpenRTM-aist 2.0's key, under
// dataport.).
constexpr char kSizeKey[] = "shem_default_size";

// Registered as the transport of dataport.interface_type shared_memory.
// Made when a manager starts, which first removes the segments that dead
// processes of this runtime left (see Segment.h).
std::unique_ptr<DataTransport> makeSharedMemoryTransport(Hooks& network);

}  // namespace shm
}  // namespace detail
}  // namespace RTC

#endif
