// The corba_cdr transport of data connections with ports of other
// processes, push: the InPort serves an OpenRTM::InPortCdr object per
// connection and publishes its reference; the OutPort subscribes to it and
// puts each written value's CDR octets there. A put that raises (dead peer,
// hung peer past the call bound, refused message) drops that connection
// with one line on standard error; the port code runs the rest of the
// undoing elsewhere, so the writer never waits for it.
#ifndef RTM_BUNDLED_CORBA_DATATRANSPORT_H
#define RTM_BUNDLED_CORBA_DATATRANSPORT_H

#include <memory>

#include "Transport.h"

namespace RTC {
namespace detail {
namespace corba {

// Registered as the transport of dataport.interface_type corba_cdr. The
// InPort's end appends the InPortCdr object's reference to the connector's
// properties as dataport.corba_cdr.inport_ior (IOR string) and
// dataport.corba_cdr.inport_ref (object reference); the OutPort's end takes
// the IOR string, else the reference.
std::unique_ptr<DataTransport> makeCdrTransport(Hooks& network);

}  // namespace corba
}  // namespace detail
}  // namespace RTC

#endif
