/*
 * Holds the sending half: it marshals values straight into shared memory and tells the reader by
 * calls. SegmentFiller reuses a segment while values fit and replaces it when one does not,
 * announcing the new one through a callback so that each protocol can open it its own way.
 * SegmentWriter pushes through one plain segment or a ring of them. For pulling, PullBuffer keeps
 * marshalled values until SegmentSource::get copies the oldest into its segment.
 */
#include <algorithm>
#include <iostream>
#include <utility>

#include "Log.h"
#include "shm/Ends.h"
#include "shm/RegionOutput.h"

namespace RTC {
namespace detail {
namespace shm {
namespace {

// The octets value takes in CDR; 0 when it cannot be marshalled.
std::size_t marshalledSize(CdrMarshal marshal, const void* value, bool little_endian) {
  // Marshals into a throwaway stream just to measure, which is why fill does it after a direct
  // write has failed or when there is no segment yet.
  cdrMemoryStream stream;
  stream.setByteSwapFlag(little_endian);
  try {
    marshal(stream, value);
  } catch (const CORBA::SystemException&) {
    return 0;
  }
  return stream.bufSize();
}

// Octets marshalled before, written again as they are (they were aligned
// from their first octet, as a segment's payload is).
struct Octets {
  const unsigned char* data;
  std::size_t length;
};

// Has the form of a CdrMarshal, so fill can place ready-made octets exactly as it places a typed
// value.
void copyOctets(cdrStream& stream, const void* value) {
  const Octets& octets = *static_cast<const Octets*>(value);
  stream.put_octet_array(octets.data, static_cast<int>(octets.length));
}

}  // namespace

// Tries the present segment first, and otherwise measures the value, creates a segment for it,
// announces that and writes again. On false from a failed measurement or creation the old segment,
// if there was one, is still in place. Exceptions from announce pass to the caller and leave
// segment null.
template <class Announce>
bool SegmentFiller::fill(std::unique_ptr<Segment>& segment, std::size_t header,
                         CdrMarshal marshal, const void* value, Announce announce) const {
  if (segment && marshalInto(*segment, header, marshal, value)) {
    return true;
  }
  const std::size_t need = marshalledSize(marshal, value, m_littleEndian);
  if (need == 0) {
    log(LogLevel::Warn, m_label + ": a value could not be marshalled");
    return false;
  }
  // The configured size is used if the value fits, otherwise twice what it needs, leaving room to
  // grow. With a header of 8 and 1000 configured, 992 octets fit in 1000, while 993 lead to 2 *
  // 1001 = 2002.
  const std::uint64_t size = m_size >= header + need ? m_size : 2 * (header + need);
  std::string why;
  std::unique_ptr<Segment> made = Segment::create(size, why);
  if (!made) {
    std::cerr << m_label << ": no shared-memory segment of " << size << " octets: " << why
              << std::endl;
    return false;
  }
  segment.reset();
  // Announced before the value is written; the reader learns of the value itself by a later call.
  announce(*made);
  segment = std::move(made);
  return marshalInto(*segment, header, marshal, value);
}

bool SegmentFiller::marshalInto(Segment& segment, std::size_t header, CdrMarshal marshal,
                                const void* value) const {
  if (segment.size() <= header) {
    return false;
  }
  RegionOutput out(segment.data() + header, segment.size() - header, m_littleEndian);
  try {
    marshal(out, value);
  } catch (const CORBA::MARSHAL&) {
    return false;
  }
  // Written after the payload, since the length is known then; a failed attempt leaves the earlier
  // length word.
  segment.setLength(out.written(), m_littleEndian);
  return true;
}

SegmentWriter::SegmentWriter(OpenRTM::PortSharedMemory_ptr peer, std::size_t slots,
                             SegmentFiller filler, std::function<void()> lost,
                             ConnectorInfo info, PortListeners& listeners)
    : CdrSender(std::move(info)),
      m_peer(OpenRTM::PortSharedMemory::_duplicate(peer)),
      m_filler(std::move(filler)),
      m_lost(std::move(lost)),
      m_listeners(listeners),
      m_slots(slots) {
  // A peer that is not a ring object narrows to nil, and deliver then takes the plain path.
  if (slots != 0) {
    m_ring = Quorvex::SharedMemoryRing::_narrow(peer);
  }
}

SegmentWriter::~SegmentWriter() {
  // Tells a plain reader to let go of the segment, unless a call has already raised. The member's
  // own destructor unmaps it and removes its name afterwards.
  if (m_plain && !m_gone.load() && CORBA::is_nil(m_ring.in())) {
    try {
      m_peer->close_memory(false);
    } catch (const CORBA::Exception&) {
    }
  }
}

bool SegmentWriter::send(CdrMarshal marshal, const void* value) {
  if (m_gone.load()) {
    return false;
  }
  OpenRTM::PortStatus status = OpenRTM::PORT_OK;
  // Without data listeners the value is sent directly and no ListenedValue is built.
  if (!m_listeners.anyData()) {
    return deliver(marshal, value, status) && status == OpenRTM::PORT_OK;
  }
  ListenedValue listened(value, marshal);
  m_listeners.notify(ON_SEND, info(), listened);
  const bool reached = deliver(marshal, value, status);
  if (reached) {
    notifyAnswer(m_listeners, info(), listened, status);
  } else {
    m_listeners.notify(ON_RECEIVER_TIMEOUT, info(), listened);
  }
  return reached && status == OpenRTM::PORT_OK;
}

// True means that the calls went through, whatever the reader answered, and status then holds the
// answer. False means that one raised: the connection is over, and the first failure alone reports
// it.
bool SegmentWriter::deliver(CdrMarshal marshal, const void* value, OpenRTM::PortStatus& status) {
  try {
    status = CORBA::is_nil(m_ring.in()) ? sendPlain(marshal, value) : sendRing(marshal, value);
    return true;
  } catch (const CORBA::Exception& e) {
    if (!m_gone.exchange(true)) {
      std::cerr << m_filler.label() << ": connection to another process dropped: a "
                << "shared-memory call raised " << e._name() << std::endl;
      m_lost();
    }
    return false;
  }
}

OpenRTM::PortStatus SegmentWriter::sendPlain(CdrMarshal marshal, const void* value) {
  m_peer->setEndian(m_filler.littleEndian());
  if (!m_filler.fill(m_plain, kPlainHeader, marshal, value, [this](const Segment& made) {
        // Runs when a new segment replaces the old one or is the first. The flag is set after
        // open_memory returns, so a segment the reader did not open is not closed there.
        if (m_plainOpened) {
          m_peer->close_memory(true);
        }
        m_peer->open_memory(made.size(), made.name().c_str());
        m_plainOpened = true;
      })) {
    return OpenRTM::PORT_ERROR;
  }
  return m_peer->put();
}

OpenRTM::PortStatus SegmentWriter::sendRing(CdrMarshal marshal, const void* value) {
  std::size_t slot = freeSlot();
  // With every segment busy, the reader is asked to give up its oldest value, and the search is
  // repeated once. If that frees none, the value is refused as BUFFER_FULL.
  if (slot == m_slots.size() && m_ring->drop_oldest()) {
    slot = freeSlot();
  }
  if (slot == m_slots.size()) {
    return OpenRTM::BUFFER_FULL;
  }
  std::unique_ptr<Segment>& segment = m_slots[slot];
  if (segment) {
    // Marked busy before the payload is overwritten. Relaxed order is enough because the reader is
    // told of the value by the put_slot call.
    segment->releaseWord().store(kBusy, std::memory_order_relaxed);
  }
  if (!m_filler.fill(segment, kRingHeader, marshal, value, [this, slot](Segment& made) {
        // A new segment's word reads kFree, so it is marked before the reader hears of it.
        made.releaseWord().store(kBusy, std::memory_order_relaxed);
        m_ring->open_slot(static_cast<CORBA::ULong>(slot), made.size(), made.name().c_str());
      })) {
    // The slot is still null when its first segment could not be made; an older segment is freed
    // for the next value.
    if (segment) {
      segment->releaseWord().store(kFree, std::memory_order_relaxed);
    }
    return OpenRTM::PORT_ERROR;
  }
  const OpenRTM::PortStatus status = m_ring->put_slot(static_cast<CORBA::ULong>(slot));
  // An answer other than PORT_OK is taken to mean that the reader keeps nothing, so the slot is
  // free again.
  if (status != OpenRTM::PORT_OK) {
    segment->releaseWord().store(kFree, std::memory_order_relaxed);
  }
  return status;
}

// Prefers a made segment that is free over making another. With slots busy, unmade, free it
// returns 2; with busy, unmade, unmade it returns 1; with all busy it returns the slot count,
// meaning none. The acquire load keeps later writes to the segment from moving ahead of the check.
std::size_t SegmentWriter::freeSlot() const {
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

PullBuffer::PullBuffer(const BufferPolicy& policy, bool little_endian, ConnectorInfo info)
    : CdrSender(std::move(info)), m_overwrite(policy.overwrite) {
  m_streams.resize(std::max<std::size_t>(policy.length, 1));
  for (auto& stream : m_streams) {
    stream = std::make_unique<cdrMemoryStream>();
    stream->setByteSwapFlag(little_endian);
  }
}

bool PullBuffer::send(CdrMarshal marshal, const void* value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::size_t length = m_streams.size();
  if (m_count == length) {
    if (!m_overwrite) {
      return false;
    }
    // Drops the oldest value. With 4 streams, head 3 and count 4, the head becomes 0 and the count
    // 3, and the new value goes to (0 + 3) % 4 = 3, the place just vacated.
    m_head = (m_head + 1) % length;
    --m_count;
  }
  cdrMemoryStream& stream = *m_streams[(m_head + m_count) % length];
  stream.rewindPtrs();
  try {
    marshal(stream, value);
  } catch (const CORBA::SystemException&) {
    // The count is not raised, so a partly written stream is not taken for a value.
    return false;
  }
  ++m_count;
  return true;
}

[[gnu::noinline]] SegmentSource::SegmentSource(std::shared_ptr<PullBuffer> buffer,
                                               SegmentFiller filler)
    : m_buffer(std::move(buffer)), m_filler(std::move(filler)) {}

// This side makes the segment; there is nothing to map.
void SegmentSource::open_memory(CORBA::ULongLong, const char*) {}

void SegmentSource::create_memory(CORBA::ULongLong, const char*) {
  throw CORBA::NO_IMPLEMENT();
}

// As SegmentReader::close_memory: a user's close (unlink) is passed on to
// the peer, a call back is not.
void SegmentSource::close_memory(CORBA::Boolean unlink) {
  OpenRTM::PortSharedMemory_var peer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_segment.reset();
    m_opened = false;
    // The reference is copied so that the peer can be called with the mutex released; a call back
    // into this object would otherwise wait for it.
    peer = m_peer;
  }
  if (unlink && !CORBA::is_nil(peer.in())) {
    try {
      peer->close_memory(false);
    } catch (const CORBA::Exception&) {
    }
  }
}

void SegmentSource::setInterface(OpenRTM::PortSharedMemory_ptr peer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The caller keeps ownership of the argument, so a reference of its own is stored.
  m_peer = OpenRTM::PortSharedMemory::_duplicate(peer);
}

void SegmentSource::setEndian(CORBA::Boolean) {}

// Values leave this object through get, so a push to it is refused.
OpenRTM::PortStatus SegmentSource::put() { return OpenRTM::UNKNOWN_ERROR; }

// A call to the reader that raises costs this value (PORT_ERROR); the
// reader's own call tells it the rest.
OpenRTM::PortStatus SegmentSource::get() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (CORBA::is_nil(m_peer.in())) {
    return OpenRTM::PORT_ERROR;
  }
  bool written = false;
  try {
    m_peer->setEndian(m_filler.littleEndian());
    // Two results are kept apart: any tells whether the buffer had a value, written whether it
    // reached the segment. An empty buffer answers BUFFER_EMPTY, a value that could not be placed
    // PORT_ERROR.
    const bool any = m_buffer->takeOldest([&](const unsigned char* data, std::size_t length) {
      const Octets octets{data, length};
      written = m_filler.fill(m_segment, kPlainHeader, copyOctets, &octets,
                              [this](const Segment& made) {
                                if (m_opened) {
                                  m_peer->close_memory(true);
                                }
                                m_peer->open_memory(made.size(), made.name().c_str());
                                m_opened = true;
                              });
    });
    if (!any) {
      return OpenRTM::BUFFER_EMPTY;
    }
  } catch (const CORBA::Exception& e) {
    log(LogLevel::Warn, m_filler.label() + ": a call to the pulling reader raised " + e._name());
    return OpenRTM::PORT_ERROR;
  }
  return written ? OpenRTM::PORT_OK : OpenRTM::PORT_ERROR;
}

}  // namespace shm
}  // namespace detail
}  // namespace RTC
