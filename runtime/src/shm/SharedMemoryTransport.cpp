/*
 * Sets up both ends of shared-memory connections and hands each back as a link that owns the end's
 * objects. For push, publishInbound serves a reader and writes its reference into the profile,
 * from which subscribeOutbound then builds a writer. For pull, publishSource serves a source over
 * a buffer, and subscribeSource gives that source a reader to call and installs a fetch that runs
 * before each read. A step that fails sets rc and returns null, and the half-built link's
 * destructor withdraws what was already served.
 */
#include "shm/SharedMemoryTransport.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <rtm/InPortBase.h>
#include <rtm/OutPortBase.h>
#include <rtm/RTObject.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/idl/SharedMemoryRingSkel.h>

#include "Hooks.h"
#include "Log.h"
#include "Ports.h"
#include "corba/ServedLink.h"
#include "corba/Servants.h"
#include "shm/Ends.h"
#include "shm/Segment.h"

namespace RTC {
namespace detail {
namespace shm {
namespace {

// "<instance>.<port>", as the port code names a port in its lines.
std::string labelOf(const PortBase& port) {
  RTObject_impl* owner = port.getOwner();
  return owner == nullptr ? port.getName()
                          : std::string(owner->getInstanceName()) + "." + port.getName();
}

// Little-endian is the default: without a serializer node, or with an endian list whose first
// entry is anything but big, this is true.
bool littleEndian(const coil::Properties& props) {
  return props.hasKey("serializer") == nullptr ||
         corba::firstToken(props.getProperty("serializer.cdr.endian")) != "big";
}

// The peer's PortSharedMemory object from the connector's entries
// (dataport.corba_cdr.<side>_ior, then <side>_ref when ref_too, as
// OpenRTM-aist 2.0 reads them).
OpenRTM::PortSharedMemory_ptr peerObject(Hooks& network, const ConnectorProfile& cp,
                                         const std::string& side, bool ref_too) {
  // An empty second key stands for no reference entry to look up.
  return corba::peerReference<OpenRTM::PortSharedMemory>(
      network, cp, "dataport.corba_cdr." + side + "_ior",
      ref_too ? "dataport.corba_cdr." + side + "_ref" : std::string());
}

// The ring's segment count an InPort of this runtime published; 0 for
// another runtime's InPort.
std::size_t publishedSlots(const ConnectorProfile& cp) {
  const std::string text = corba::findString(cp.properties, kRingKey);
  // A connection's buffer holds at most 65536 values.
  constexpr std::size_t kMostSlots = 65537;
  std::size_t slots = 0;
  for (char c : text) {
    // The limit is tested after each digit, so slots cannot overflow however long the text is. A
    // text of 17 gives 17, 65538 gives 0, and so does an empty or missing entry. Zero makes the
    // writer use the plain protocol.
    if (c < '0' || c > '9' || (slots = slots * 10 + static_cast<std::size_t>(c - '0')) > kMostSlots) {
      return 0;
    }
  }
  return slots;
}

// Appends the object's reference as dataport.corba_cdr.<side>_ior and
// <side>_ref.
void publishObject(Hooks& network, CORBA::Object_ptr ref, const std::string& side,
                   ConnectorProfile& cp) {
  corba::appendString(cp.properties, "dataport.corba_cdr." + side + "_ior",
                      network.referenceString(ref));
  CORBA::ULong n = cp.properties.length();
  // Growing the sequence by one keeps the existing entries; n is then the index of the new last
  // one.
  cp.properties.length(n + 1);
  cp.properties[n].name = CORBA::string_dup(("dataport.corba_cdr." + side + "_ref").c_str());
  OpenRTM::PortSharedMemory_var typed = OpenRTM::PortSharedMemory::_narrow(ref);
  // Inserting from in() copies the reference into the entry, and the _var still releases its own.
  cp.properties[n].value <<= typed.in();
}

// A pulling InPort's fetch before each read: get on the source, then the
// value it wrote. A call that raises ends the fetching (one line, lost).
struct Fetch {
  OpenRTM::PortSharedMemory_var source;
  SegmentReader* reader;
  std::string label;
  std::function<void()> lost;
  // Set by whichever comes first, a call that raised or the link's destructor. Both use exchange,
  // so just one of them acts on the end of the connection.
  std::atomic<bool> gone{false};

  // Gives back the reference that subscribeSource took for the fetch.
  ~Fetch() { reader->_remove_ref(); }
  void operator()() {
    if (gone.load()) {
      return;
    }
    try {
      // The source has written its value into the segment by the time get answers PORT_OK. With
      // another answer, such as BUFFER_EMPTY, there is nothing new to take and the read goes on
      // with what the inbound holds.
      if (source->get() == OpenRTM::PORT_OK) {
        reader->readPulled();
      }
    } catch (const CORBA::Exception& e) {
      // Several reads may fail at the same time; the first to set the flag writes the line and
      // calls lost.
      if (!gone.exchange(true)) {
        std::cerr << label << ": connection to another process dropped: get raised "
                  << e._name() << std::endl;
        lost();
      }
    }
  }
};

// Writes a plain number of octets in dataport.shem_default_size in its unit
// form, which OpenRTM-aist 2.0 reads alike ("4194304" becomes "4m"; 2.0
// drops a plain number's last digit), so that a 2.0 writer, which reads it
// when it subscribes (after every port has published), sizes its segment
// as asked.
void normalizeSize(ConnectorProfile& cp) {
  const std::string key = std::string("dataport.") + kSizeKey;
  for (CORBA::ULong i = 0; i < cp.properties.length(); ++i) {
    const char* text = nullptr;
    if (key != static_cast<const char*>(cp.properties[i].name) ||
        !(cp.properties[i].value >>= text)) {
      continue;
    }
    // The extracted text still belongs to the entry, so it is copied before the entry may be given
    // a new value.
    const std::string given = text;
    const std::uint64_t size = parseSize(given);
    // A text with a unit letter stays as it was given. A plain 3000000 becomes 2930k, which is
    // 3000320 octets, so rounding does not make the segment smaller than asked.
    const bool plain = given.find_first_of("kKmM") == std::string::npos;
    if (size != 0 && plain) {
      cp.properties[i].value <<= sizeText(size).c_str();
    }
  }
}

// One connection end: the InPort's with its PortSharedMemory object (and,
// pulling, its source), or the OutPort's sending end or source object.
class SharedMemoryLink : public corba::ServedLink {
 public:
  explicit SharedMemoryLink(Hooks& network) : ServedLink(network) {}
  // Setting gone before the call has two effects: a read that comes later fetches nothing, and a
  // fetch that raises meanwhile stays silent instead of reporting a lost connection. The source
  // may already be unreachable, and a destructor must not throw, so the exception is dropped.
  ~SharedMemoryLink() override {
    detachPorts();
    // A pulling reader asks its source to remove the segment.
    if (m_fetch && !m_fetch->gone.exchange(true)) {
      try {
        m_fetch->source->close_memory(true);
      } catch (const CORBA::Exception&) {
      }
    }
    deactivateServed("a PortSharedMemory object");
  }

  // Set by subscribeSource as one of its last steps. It stays null for the other three kinds of
  // end, and for a pulling end whose setup failed, so those destroy without calling a source.
  std::shared_ptr<Fetch> m_fetch;
};

class SharedMemoryTransport : public DataTransport {
 public:
  explicit SharedMemoryTransport(Hooks& network) : m_network(network) {}

  std::unique_ptr<DataLink> publishInbound(InPortBase& in, const coil::Properties& props,
                                           ConnectorProfile& cp, ReturnCode_t& rc) override;
  std::unique_ptr<DataLink> subscribeOutbound(OutPortBase& out, const std::string& label,
                                              const ConnectorProfile& cp,
                                              std::function<void()> lost,
                                              ReturnCode_t& rc) override;
  std::unique_ptr<DataLink> publishSource(OutPortBase& out, const coil::Properties& props,
                                          ConnectorProfile& cp, ReturnCode_t& rc) override;
  std::unique_ptr<DataLink> subscribeSource(InPortBase& in, const std::string& label,
                                            const coil::Properties& props,
                                            const ConnectorProfile& cp,
                                            std::function<void()> lost,
                                            ReturnCode_t& rc) override;

 private:
  // Serves servant (the POA owns it from here on) as link's object; false,
  // with rc RTC_ERROR and a line, when it cannot be.
  bool serve(SharedMemoryLink& link, PortableServer::ServantBase* servant, ReturnCode_t& rc);

  // Held by reference and passed on to each link, so it must outlive the transport and its links.
  Hooks& m_network;
};

bool SharedMemoryTransport::serve(SharedMemoryLink& link, PortableServer::ServantBase* servant,
                                  ReturnCode_t& rc) {
  try {
    link.m_served = m_network.activate(servant);
    // Drops the reference that new gave; the activated object lives on through the POA's own.
    servant->_remove_ref();
    return true;
  } catch (const CORBA::Exception& e) {
    log(LogLevel::Error, std::string("a PortSharedMemory object cannot be made: ") + e._name());
    // Nothing else may hold the servant now, so this can delete it. A caller that needs it after a
    // failure must hold a reference of its own, as subscribeSource's fetch does.
    servant->_remove_ref();
    rc = RTC_ERROR;
    return false;
  }
}

std::unique_ptr<DataLink> SharedMemoryTransport::publishInbound(InPortBase& in,
                                                                const coil::Properties& props,
                                                                ConnectorProfile& cp,
                                                                ReturnCode_t& rc) {
  const BufferPolicy policy = bufferPolicy(props);
  std::shared_ptr<ConnectorBase> inbound = in.makeInbound(policy);
  if (!inbound) {
    rc = BAD_PARAMETER;
    return nullptr;
  }
  // Done before the object is served, because a peer could call it as soon as it is active.
  inbound->setInfo(ConnectorInfo(), connectorInfo(m_network, cp, props));
  std::unique_ptr<SharedMemoryLink> link(new SharedMemoryLink(m_network));
  link->m_in = &in;
  link->m_inbound = inbound;
  // One segment more than the buffer holds, since the value read last can still occupy one while
  // the buffer is full: a length of 8 gives 9. A length of 0 counts as 1 and gives 2.
  const std::size_t slots = std::max<std::size_t>(policy.length, 1) + 1;
  if (!serve(*link,
             new SegmentReader(inbound, slots, littleEndian(props), policy.overwrite, labelOf(in)),
             rc)) {
    return nullptr;
  }
  try {
    publishObject(m_network, link->m_served.in(), "inport", cp);
  } catch (const CORBA::Exception& e) {
    log(LogLevel::Error, std::string("a PortSharedMemory object cannot be published: ") + e._name());
    rc = RTC_ERROR;
    return nullptr;
  }
  // publishedSlots reads this entry at the OutPort's end.
  corba::appendString(cp.properties, kRingKey, std::to_string(slots));
  normalizeSize(cp);
  rc = RTC_OK;
  return link;
}

std::unique_ptr<DataLink> SharedMemoryTransport::subscribeOutbound(OutPortBase& out,
                                                                   const std::string& label,
                                                                   const ConnectorProfile& cp,
                                                                   std::function<void()> lost,
                                                                   ReturnCode_t& rc) {
  OpenRTM::PortSharedMemory_var peer = peerObject(m_network, cp, "inport", true);
  // Without a reader to call, or with a port that cannot turn its values into CDR, there is no
  // connection to make.
  if (CORBA::is_nil(peer.in()) || !out.marshals()) {
    rc = BAD_PARAMETER;
    return nullptr;
  }
  const coil::Properties props = corba::connectionProperties(cp.properties, PortKind::DataOut);
  std::unique_ptr<SharedMemoryLink> link(new SharedMemoryLink(m_network));
  link->m_out = &out;
  // The published count picks the protocol: 0 selects the single plain segment. A size that is
  // missing or unreadable parses as 0, which makes the filler size segments by the values
  // themselves.
  link->m_sender = std::make_shared<SegmentWriter>(
      peer.in(), publishedSlots(cp),
      SegmentFiller(parseSize(props.getProperty(kSizeKey)), littleEndian(props), label),
      std::move(lost), connectorInfo(m_network, cp, props), out.listeners());
  // Attached once the sender is complete, because the port may send through it from then on.
  out.attachSender(link->m_sender);
  rc = RTC_OK;
  return link;
}

std::unique_ptr<DataLink> SharedMemoryTransport::publishSource(OutPortBase& out,
                                                               const coil::Properties& props,
                                                               ConnectorProfile& cp,
                                                               ReturnCode_t& rc) {
  if (!out.marshals()) {
    rc = BAD_PARAMETER;
    return nullptr;
  }
  // Shared by two users: the port sends values into it, and the source servant takes the oldest
  // out when the reader calls get.
  auto buffer = std::make_shared<PullBuffer>(bufferPolicy(props), littleEndian(props),
                                             connectorInfo(m_network, cp, props));
  std::unique_ptr<SharedMemoryLink> link(new SharedMemoryLink(m_network));
  if (!serve(*link,
             new SegmentSource(buffer, SegmentFiller(parseSize(props.getProperty(kSizeKey)),
                                                     littleEndian(props), labelOf(out))),
             rc)) {
    return nullptr;
  }
  try {
    publishObject(m_network, link->m_served.in(), "outport", cp);
  } catch (const CORBA::Exception& e) {
    log(LogLevel::Error, std::string("a PortSharedMemory object cannot be published: ") + e._name());
    rc = RTC_ERROR;
    return nullptr;
  }
  // The port is touched after publishing has succeeded, so the failures above leave it as it was.
  link->m_out = &out;
  link->m_sender = buffer;
  out.attachSender(buffer);
  rc = RTC_OK;
  return link;
}

std::unique_ptr<DataLink> SharedMemoryTransport::subscribeSource(InPortBase& in,
                                                                 const std::string& label,
                                                                 const coil::Properties& props,
                                                                 const ConnectorProfile& cp,
                                                                 std::function<void()> lost,
                                                                 ReturnCode_t& rc) {
  OpenRTM::PortSharedMemory_var source = peerObject(m_network, cp, "outport", false);
  const BufferPolicy policy = bufferPolicy(props);
  // A missing source and an inbound the port will not make both end up null and are refused alike
  // below.
  std::shared_ptr<ConnectorBase> inbound =
      CORBA::is_nil(source.in()) ? nullptr : in.makeInbound(policy);
  if (!inbound) {
    rc = BAD_PARAMETER;
    return nullptr;
  }
  inbound->setInfo(ConnectorInfo(), connectorInfo(m_network, cp, props));
  std::unique_ptr<SharedMemoryLink> link(new SharedMemoryLink(m_network));
  // No ring segments here: a pulled value comes through the source's one plain segment.
  SegmentReader* reader = new SegmentReader(inbound, 0, littleEndian(props), policy.overwrite, label);
  // The fetch keeps the reader alive while a read may still run it.
  reader->_add_ref();
  // Made before the reader is served, so that when serving fails the fetch's destructor still
  // gives back the reference taken above.
  auto fetch = std::make_shared<Fetch>();
  fetch->source = OpenRTM::PortSharedMemory::_duplicate(source.in());
  fetch->reader = reader;
  fetch->label = label;
  fetch->lost = std::move(lost);
  if (!serve(*link, reader, rc)) {
    return nullptr;
  }
  try {
    OpenRTM::PortSharedMemory_var mine = OpenRTM::PortSharedMemory::_narrow(link->m_served.in());
    // The source needs this reference to announce its segment to the reader. Until it has one,
    // SegmentSource::get answers PORT_ERROR, so this comes before any read can fetch.
    source->setInterface(mine.in());
  } catch (const CORBA::Exception& e) {
    std::cerr << label << ": connection refused: setInterface raised " << e._name() << std::endl;
    rc = RTC_ERROR;
    return nullptr;
  }
  // The link owns the fetch: the inbound holding it too would keep itself
  // alive through the reader, and the three would outlive the connection.
  std::weak_ptr<Fetch> weak = fetch;
  // Relies on the inbound being a CdrReceiver; with another type the cast to a reference throws
  // std::bad_cast.
  dynamic_cast<CdrReceiver&>(*inbound).fetchBeforeRead([weak] {
    // The locked pointer keeps the fetch, and through it the reader, alive for this one call even
    // if the link goes meanwhile. Once the link is gone the lock fails and the read fetches
    // nothing.
    if (std::shared_ptr<Fetch> running = weak.lock()) {
      (*running)();
    }
  });
  link->m_fetch = fetch;
  link->m_in = &in;
  link->m_inbound = inbound;
  // Comes last, when the link has its fetch, its port and its inbound.
  link->attach();
  rc = RTC_OK;
  return link;
}

}  // namespace

std::unique_ptr<DataTransport> makeSharedMemoryTransport(Hooks& network) {
  removeDeadSegments();
  return std::make_unique<SharedMemoryTransport>(network);
}

}  // namespace shm
}  // namespace detail
}  // namespace RTC
