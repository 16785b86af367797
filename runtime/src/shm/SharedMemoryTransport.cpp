#include "shm/SharedMemoryTransport.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <rtm/InPortBase.h>
#include <rtm/OutPortBase.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/idl/SharedMemoryRingSkel.h>

#include "Hooks.h"
#include "Log.h"
#include "Ports.h"
#include "corba/Servants.h"
#include "shm/RegionOutput.h"
#include "shm/Segment.h"

namespace RTC {
namespace detail {
namespace shm {
namespace {

bool littleEndian(const coil::Properties& props) {
  return props.hasKey("serializer") == nullptr ||
         corba::firstToken(props.getProperty("serializer.cdr.endian")) != "big";
}

// The InPort's end of a connection: maps the segments its writer names and
// decodes each value from there into the connection's buffer. It holds the
// buffer, so a call still running when the port goes finds it alive.
//
// OpenRTM-aist 2.0 writers use open_memory, setEndian and put; they may send
// close_memory twice. The values are read in the byte order of this side's
// connector (the writer's setEndian is kept for nothing else). A length
// word that points past the mapping is refused with PORT_ERROR and one line.
class SegmentReader : public virtual POA_Quorvex::SharedMemoryRing {
 public:
  [[gnu::noinline]] SegmentReader(std::shared_ptr<ConnectorBase> connector, std::size_t slots,
                                  bool little_endian, bool overwrite, std::string label)
      : m_connector(std::move(connector)),
        m_receiver(dynamic_cast<CdrReceiver*>(m_connector.get())),
        m_littleEndian(little_endian),
        m_overwrite(overwrite),
        m_label(std::move(label)),
        m_slots(slots) {}

  ~SegmentReader() override {
    // The writer removes the names; a dead one cannot, so both sides do.
    for (const auto& slot : m_slots) {
      if (slot) {
        slot->removeName();
      }
    }
    if (m_plain) {
      m_plain->removeName();
    }
  }

  void open_memory(CORBA::ULongLong size, const char* name) override {
    std::shared_ptr<Segment> segment = map(size, name);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plain = std::move(segment);
  }

  void create_memory(CORBA::ULongLong, const char*) override { throw CORBA::NO_IMPLEMENT(); }

  // A close asked for by a user (unlink) is passed to the peer given by
  // setInterface; one that is itself such a call back is not, so that two
  // peers never call each other without end.
  void close_memory(CORBA::Boolean unlink) override {
    OpenRTM::PortSharedMemory_var peer;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_plain && unlink) {
        m_plain->removeName();
      }
      m_plain.reset();
      peer = m_peer;
    }
    if (unlink && !CORBA::is_nil(peer.in())) {
      try {
        peer->close_memory(false);
      } catch (const CORBA::Exception&) {
      }
    }
  }

  void setInterface(OpenRTM::PortSharedMemory_ptr peer) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peer = OpenRTM::PortSharedMemory::_duplicate(peer);
  }

  void setEndian(CORBA::Boolean) override {}

  OpenRTM::PortStatus put() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const unsigned char* payload = nullptr;
    const std::uint64_t length = checkedLength(m_plain.get(), kPlainHeader, payload);
    if (payload == nullptr) {
      return OpenRTM::PORT_ERROR;
    }
    return m_receiver->receive(payload, static_cast<CORBA::ULong>(length), m_littleEndian);
  }

  OpenRTM::PortStatus get() override { return OpenRTM::UNKNOWN_ERROR; }

  void open_slot(CORBA::ULong slot, CORBA::ULongLong size, const char* name) override {
    if (slot >= m_slots.size()) {
      throw CORBA::BAD_PARAM();
    }
    std::shared_ptr<Segment> segment = map(size, name);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots[slot] = std::move(segment);
  }

  OpenRTM::PortStatus put_slot(CORBA::ULong slot) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= m_slots.size() || !m_slots[slot]) {
      return OpenRTM::PORT_ERROR;
    }
    const std::shared_ptr<Segment>& segment = m_slots[slot];
    const unsigned char* payload = nullptr;
    const std::uint64_t length = checkedLength(segment.get(), kRingHeader, payload);
    Lease lease(&segment->releaseWord(), segment);
    if (payload == nullptr) {
      return OpenRTM::PORT_ERROR;
    }
    return m_receiver->receiveShared(payload, static_cast<CORBA::ULong>(length), m_littleEndian,
                                     std::move(lease));
  }

  // The buffer's full policy decides: do_nothing keeps every value.
  CORBA::Boolean drop_oldest() override { return m_overwrite && m_receiver->dropOldest(); }

 private:
  std::shared_ptr<Segment> map(CORBA::ULongLong size, const char* name) {
    std::string why;
    std::shared_ptr<Segment> segment = Segment::open(name, size, why);
    if (!segment) {
      std::cerr << m_label << ": shared-memory segment " << name << " not mapped: " << why
                << std::endl;
    }
    return segment;
  }

  // The length word of segment, when its payload lies in the mapping and
  // fits a CORBA sequence; payload is null otherwise.
  std::uint64_t checkedLength(const Segment* segment, std::size_t header,
                              const unsigned char*& payload) {
    payload = nullptr;
    if (segment == nullptr) {
      complain("a value announced before any segment was named");
      return 0;
    }
    const std::uint64_t length = segment->length(m_littleEndian);
    if (length <= std::numeric_limits<CORBA::ULong>::max()) {
      payload = segment->payload(header, length);
    }
    if (payload == nullptr) {
      complain("refused a value of " + std::to_string(length) + " octets in a segment of " +
               std::to_string(segment->size()));
    }
    return length;
  }

  void complain(const std::string& what) {
    if (!m_complained.exchange(true)) {
      std::cerr << m_label << ": shared memory: " << what << std::endl;
    }
  }

  std::shared_ptr<ConnectorBase> m_connector;
  CdrReceiver* m_receiver;
  const bool m_littleEndian;
  const bool m_overwrite;
  const std::string m_label;
  std::atomic<bool> m_complained{false};
  // Held while a segment is read or replaced.
  std::mutex m_mutex;
  std::shared_ptr<Segment> m_plain;
  std::vector<std::shared_ptr<Segment> > m_slots;
  OpenRTM::PortSharedMemory_var m_peer;
};

// The octets value takes in CDR; 0 when it cannot be marshalled.
std::size_t marshalledSize(CdrMarshal marshal, const void* value, bool little_endian) {
  cdrMemoryStream stream;
  stream.setByteSwapFlag(little_endian);
  try {
    marshal(stream, value);
  } catch (const CORBA::SystemException&) {
    return 0;
  }
  return stream.bufSize();
}

// The OutPort's end. write() calls send under the OutPort's lock, so one
// send runs at a time. It owns the segments and removes them when it goes.
//
// Toward an OpenRTM-aist 2.0 reader (no ring): per value setEndian, on the
// first value a segment of dataport.shem_default_size (else twice the
// value) and open_memory, the value marshalled into it, put. A value that
// does not fit: close_memory(TRUE), a new segment twice its size,
// open_memory. Toward this runtime's reader: a free segment of the ring
// (made, or made anew larger, with open_slot), the value marshalled into
// it, put_slot. With none free the reader's full policy holds: drop_oldest
// frees the segment of its oldest value (overwrite) or refuses
// (do_nothing), and the value is not sent.
class SegmentWriter : public CdrSender {
 public:
  SegmentWriter(OpenRTM::PortSharedMemory_ptr peer, std::size_t slots, std::uint64_t size,
                bool little_endian, std::string label, std::function<void()> lost)
      : m_peer(OpenRTM::PortSharedMemory::_duplicate(peer)),
        m_size(size),
        m_littleEndian(little_endian),
        m_label(std::move(label)),
        m_lost(std::move(lost)),
        m_slots(slots) {
    if (slots != 0) {
      m_ring = Quorvex::SharedMemoryRing::_narrow(peer);
    }
  }

  // The connector is going: an OpenRTM-aist 2.0 reader is told to close.
  ~SegmentWriter() override {
    if (m_plain && !m_gone.load() && CORBA::is_nil(m_ring.in())) {
      try {
        m_peer->close_memory(false);
      } catch (const CORBA::Exception&) {
      }
    }
  }

  bool send(CdrMarshal marshal, const void* value) override {
    if (m_gone.load()) {
      return false;
    }
    try {
      return CORBA::is_nil(m_ring.in()) ? sendPlain(marshal, value) : sendRing(marshal, value);
    } catch (const CORBA::Exception& e) {
      if (!m_gone.exchange(true)) {
        std::cerr << m_label << ": connection to another process dropped: a shared-memory call "
                  << "raised " << e._name() << std::endl;
        m_lost();
      }
      return false;
    }
  }

 private:
  bool sendPlain(CdrMarshal marshal, const void* value) {
    m_peer->setEndian(m_littleEndian);
    if (!fill(m_plain, kPlainHeader, marshal, value, [&](const Segment& made) {
          if (m_plainOpened) {
            m_peer->close_memory(true);
          }
          m_peer->open_memory(made.size(), made.name().c_str());
          m_plainOpened = true;
        })) {
      return false;
    }
    return m_peer->put() == OpenRTM::PORT_OK;
  }

  bool sendRing(CdrMarshal marshal, const void* value) {
    std::size_t slot = freeSlot();
    if (slot == m_slots.size() && m_ring->drop_oldest()) {
      slot = freeSlot();
    }
    if (slot == m_slots.size()) {
      return false;
    }
    std::unique_ptr<Segment>& segment = m_slots[slot];
    if (segment) {
      segment->releaseWord().store(kBusy, std::memory_order_relaxed);
    }
    if (!fill(segment, kRingHeader, marshal, value, [&](Segment& made) {
          made.releaseWord().store(kBusy, std::memory_order_relaxed);
          m_ring->open_slot(static_cast<CORBA::ULong>(slot), made.size(), made.name().c_str());
        })) {
      if (segment) {
        segment->releaseWord().store(kFree, std::memory_order_relaxed);
      }
      return false;
    }
    const bool kept = m_ring->put_slot(static_cast<CORBA::ULong>(slot)) == OpenRTM::PORT_OK;
    if (!kept) {
      segment->releaseWord().store(kFree, std::memory_order_relaxed);
    }
    return kept;
  }

  // The first segment of the ring its reader let go, else the first not
  // made yet; m_slots.size() when every one is held.
  std::size_t freeSlot() const {
    std::size_t unmade = m_slots.size();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
      if (!m_slots[i]) {
        unmade = std::min(unmade, i);
      } else if (m_slots[i]->releaseWord().load(std::memory_order_acquire) == kFree) {
        return i;
      }
    }
    return unmade;
  }

  // Marshals value into segment after header octets and sets the length
  // word; a segment missing or too small is replaced first by a new one
  // (dataport.shem_default_size when the value fits, else twice what it
  // needs), which
  // announce tells the reader of. False, with a line on the runtime log,
  // when the value cannot be marshalled or no segment can be made.
  template <class Announce>
  bool fill(std::unique_ptr<Segment>& segment, std::size_t header, CdrMarshal marshal,
            const void* value, Announce announce) {
    if (segment && marshalInto(*segment, header, marshal, value)) {
      return true;
    }
    const std::size_t need = marshalledSize(marshal, value, m_littleEndian);
    if (need == 0) {
      log(LogLevel::Warn, m_label + ": a value could not be marshalled");
      return false;
    }
    const std::uint64_t size = m_size >= header + need ? m_size : 2 * (header + need);
    std::string why;
    std::unique_ptr<Segment> made = Segment::create(size, why);
    if (!made) {
      std::cerr << m_label << ": no shared-memory segment of " << size << " octets: " << why
                << std::endl;
      return false;
    }
    segment.reset();
    announce(*made);
    segment = std::move(made);
    return marshalInto(*segment, header, marshal, value);
  }

  bool marshalInto(Segment& segment, std::size_t header, CdrMarshal marshal, const void* value) {
    if (segment.size() <= header) {
      return false;
    }
    RegionOutput out(segment.data() + header, segment.size() - header, m_littleEndian);
    try {
      marshal(out, value);
    } catch (const CORBA::MARSHAL&) {
      return false;
    }
    segment.setLength(out.written(), m_littleEndian);
    return true;
  }

  OpenRTM::PortSharedMemory_var m_peer;
  Quorvex::SharedMemoryRing_var m_ring;
  const std::uint64_t m_size;
  const bool m_littleEndian;
  const std::string m_label;
  std::function<void()> m_lost;
  std::atomic<bool> m_gone{false};
  std::unique_ptr<Segment> m_plain;
  bool m_plainOpened = false;
  std::vector<std::unique_ptr<Segment> > m_slots;
};

// The peer's PortSharedMemory object from the connector's entries: the IOR
// string first, then the object reference.
OpenRTM::PortSharedMemory_ptr peerObject(Hooks& network, const ConnectorProfile& cp) {
  std::string ior = corba::findString(cp.properties, "dataport.corba_cdr.inport_ior");
  if (!ior.empty()) {
    try {
      CORBA::Object_var obj = network.resolve(ior);
      OpenRTM::PortSharedMemory_var peer = OpenRTM::PortSharedMemory::_narrow(obj.in());
      if (!CORBA::is_nil(peer.in())) {
        return peer._retn();
      }
    } catch (const CORBA::Exception&) {
    }
  }
  for (CORBA::ULong i = 0; i < cp.properties.length(); ++i) {
    if (std::string(cp.properties[i].name) != "dataport.corba_cdr.inport_ref") {
      continue;
    }
    CORBA::Object_var obj;
    try {
      if (cp.properties[i].value >>= CORBA::Any::to_object(obj.out())) {
        OpenRTM::PortSharedMemory_var peer = OpenRTM::PortSharedMemory::_narrow(obj.in());
        if (!CORBA::is_nil(peer.in())) {
          return peer._retn();
        }
      }
    } catch (const CORBA::Exception&) {
    }
  }
  return OpenRTM::PortSharedMemory::_nil();
}

// The ring's segment count an InPort of this runtime published; 0 for
// another runtime's InPort.
std::size_t publishedSlots(const ConnectorProfile& cp) {
  const std::uint64_t slots = parseSize(corba::findString(cp.properties, kRingKey));
  // A connection's buffer holds at most 65536 values.
  return slots <= 65537 ? static_cast<std::size_t>(slots) : 0;
}

// One connection end: the receiving one with its PortSharedMemory object,
// or the sending one with its segments.
class SharedMemoryLink : public DataLink {
 public:
  explicit SharedMemoryLink(Hooks& network) : m_network(network) {}
  ~SharedMemoryLink() override {
    if (m_in != nullptr && m_attached) {
      m_in->detachInbound(m_inbound.get());
    }
    if (m_out != nullptr && m_sender) {
      m_out->detachSender(m_sender.get());
    }
    if (!CORBA::is_nil(m_served.in())) {
      try {
        m_network.deactivate(m_served.in());
      } catch (const CORBA::Exception& e) {
        log(LogLevel::Warn, std::string("deactivating a PortSharedMemory object: ") + e._name());
      }
    }
  }

  void attach() override {
    if (m_in != nullptr && !m_attached) {
      m_in->attachInbound(m_inbound);
      m_attached = true;
    }
  }

  Hooks& m_network;
  InPortBase* m_in = nullptr;
  OutPortBase* m_out = nullptr;
  std::shared_ptr<ConnectorBase> m_inbound;
  std::shared_ptr<CdrSender> m_sender;
  bool m_attached = false;
  CORBA::Object_var m_served;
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

 private:
  Hooks& m_network;
};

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
  std::unique_ptr<SharedMemoryLink> link(new SharedMemoryLink(m_network));
  link->m_in = &in;
  link->m_inbound = inbound;
  const std::size_t slots = std::max<std::size_t>(policy.length, 1) + 1;
  SegmentReader* servant =
      new SegmentReader(inbound, slots, littleEndian(props), policy.overwrite, in.getName());
  try {
    // The POA owns the servant from here on.
    link->m_served = m_network.activate(servant);
    servant->_remove_ref();
    corba::appendString(cp.properties, "dataport.corba_cdr.inport_ior",
                        m_network.referenceString(link->m_served.in()));
    CORBA::ULong n = cp.properties.length();
    cp.properties.length(n + 1);
    cp.properties[n].name = CORBA::string_dup("dataport.corba_cdr.inport_ref");
    cp.properties[n].value <<= link->m_served.in();
    corba::appendString(cp.properties, kRingKey, std::to_string(slots));
  } catch (const CORBA::Exception& e) {
    log(LogLevel::Error, std::string("a PortSharedMemory object cannot be made: ") + e._name());
    if (CORBA::is_nil(link->m_served.in())) {
      servant->_remove_ref();
    }
    rc = RTC_ERROR;
    return nullptr;
  }
  rc = RTC_OK;
  return link;
}

std::unique_ptr<DataLink> SharedMemoryTransport::subscribeOutbound(OutPortBase& out,
                                                                   const std::string& label,
                                                                   const ConnectorProfile& cp,
                                                                   std::function<void()> lost,
                                                                   ReturnCode_t& rc) {
  OpenRTM::PortSharedMemory_var peer = peerObject(m_network, cp);
  if (CORBA::is_nil(peer.in()) || !out.marshals()) {
    rc = BAD_PARAMETER;
    return nullptr;
  }
  const coil::Properties props = corba::connectionProperties(cp.properties, PortKind::DataOut);
  std::unique_ptr<SharedMemoryLink> link(new SharedMemoryLink(m_network));
  link->m_out = &out;
  link->m_sender = std::make_shared<SegmentWriter>(
      peer.in(), publishedSlots(cp), parseSize(props.getProperty(kSizeKey)), littleEndian(props),
      label, std::move(lost));
  out.attachSender(link->m_sender);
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
