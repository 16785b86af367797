#include <iostream>
#include <limits>
#include <utility>

#include "shm/Ends.h"

namespace RTC {
namespace detail {
namespace shm {

// Not inlined: GCC's bounds check misreads the virtual base of an inlined
// skeleton constructor in the sanitizer build.
[[gnu::noinline]] SegmentReader::SegmentReader(std::shared_ptr<ConnectorBase> connector,
                                               std::size_t slots, bool little_endian,
                                               bool overwrite, std::string label)
    : m_connector(std::move(connector)),
      m_receiver(dynamic_cast<CdrReceiver*>(m_connector.get())),
      m_littleEndian(little_endian),
      m_overwrite(overwrite),
      m_label(std::move(label)),
      m_slots(slots) {}

SegmentReader::~SegmentReader() {
  for (const auto& slot : m_slots) {
    if (slot) {
      slot->removeName();
    }
  }
  if (m_plain) {
    m_plain->removeName();
  }
}

void SegmentReader::open_memory(CORBA::ULongLong size, const char* name) {
  std::shared_ptr<Segment> segment = map(size, name);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_plain = std::move(segment);
}

void SegmentReader::create_memory(CORBA::ULongLong, const char*) {
  throw CORBA::NO_IMPLEMENT();
}

// A close asked for by a user (unlink) is passed to the peer given by
// setInterface; one that is itself such a call back is not, so that two
// peers never call each other without end.
void SegmentReader::close_memory(CORBA::Boolean unlink) {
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

void SegmentReader::setInterface(OpenRTM::PortSharedMemory_ptr peer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_peer = OpenRTM::PortSharedMemory::_duplicate(peer);
}

void SegmentReader::setEndian(CORBA::Boolean little) { m_peerLittle.store(little); }

OpenRTM::PortStatus SegmentReader::put() { return readPlain(m_littleEndian); }

OpenRTM::PortStatus SegmentReader::readPulled() { return readPlain(m_peerLittle.load()); }

OpenRTM::PortStatus SegmentReader::get() { return OpenRTM::UNKNOWN_ERROR; }

void SegmentReader::open_slot(CORBA::ULong slot, CORBA::ULongLong size, const char* name) {
  if (slot >= m_slots.size()) {
    throw CORBA::BAD_PARAM();
  }
  std::shared_ptr<Segment> segment = map(size, name);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_slots[slot] = std::move(segment);
}

OpenRTM::PortStatus SegmentReader::put_slot(CORBA::ULong slot) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (slot >= m_slots.size() || !m_slots[slot]) {
    return OpenRTM::PORT_ERROR;
  }
  const std::shared_ptr<Segment>& segment = m_slots[slot];
  const unsigned char* payload = nullptr;
  const std::uint64_t length = checkedLength(segment.get(), kRingHeader, m_littleEndian, payload);
  // A refused value's segment is let go by its writer; the release word
  // lies in the mapping only when the payload does.
  if (payload == nullptr) {
    return OpenRTM::PORT_ERROR;
  }
  return m_receiver->receiveShared(payload, static_cast<CORBA::ULong>(length), m_littleEndian,
                                   Lease(&segment->releaseWord(), segment));
}

// The buffer's full policy decides: do_nothing keeps every value.
CORBA::Boolean SegmentReader::drop_oldest() { return m_overwrite && m_receiver->dropOldest(); }

std::shared_ptr<Segment> SegmentReader::map(CORBA::ULongLong size, const char* name) {
  std::string why;
  std::shared_ptr<Segment> segment = Segment::open(name, size, why);
  if (!segment) {
    std::cerr << m_label << ": shared-memory segment " << name << " not mapped: " << why
              << std::endl;
  }
  return segment;
}

OpenRTM::PortStatus SegmentReader::readPlain(bool little_endian) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const unsigned char* payload = nullptr;
  const std::uint64_t length = checkedLength(m_plain.get(), kPlainHeader, little_endian, payload);
  if (payload == nullptr) {
    return OpenRTM::PORT_ERROR;
  }
  return m_receiver->receive(payload, static_cast<CORBA::ULong>(length), little_endian);
}

// The length word of segment, when its payload lies in the mapping and fits
// a CORBA sequence; payload is null otherwise.
std::uint64_t SegmentReader::checkedLength(const Segment* segment, std::size_t header,
                                           bool little_endian, const unsigned char*& payload) {
  payload = nullptr;
  if (segment == nullptr) {
    complain("a value announced before any segment was named");
    return 0;
  }
  const std::uint64_t length = segment->length(little_endian);
  if (length <= std::numeric_limits<CORBA::ULong>::max()) {
    payload = segment->payload(header, length);
  }
  if (payload == nullptr) {
    complain("refused a value of " + std::to_string(length) + " octets in a segment of " +
             std::to_string(segment->size()));
  }
  return length;
}

void SegmentReader::complain(const std::string& what) {
  if (!m_complained.exchange(true)) {
    std::cerr << m_label << ": shared memory: " << what << std::endl;
  }
}

}  // namespace shm
}  // namespace detail
}  // namespace RTC
