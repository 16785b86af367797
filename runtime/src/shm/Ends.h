// The two ends of a shared-memory connection, as the transport
// (SharedMemoryTransport.cpp) joins them to ports: the InPort side's
// PortSharedMemory object (SegmentReader, Reader.cpp), and the OutPort
// side's writer (push) or source object (pull) (Writer.cpp).
#ifndef RTM_BUNDLED_SHM_ENDS_H
#define RTM_BUNDLED_SHM_ENDS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rtm/ConnectorBase.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/detail/Listeners.h>
#include <rtm/idl/SharedMemoryRingSkel.h>

#include "shm/Segment.h"

namespace RTC {
namespace detail {
namespace shm {

// The InPort's end: maps the segments its writer names and decodes each
// value from there into the connection's buffer. It holds the buffer, so a
// call still running when the port goes finds it alive.
//
// Push: OpenRTM-aist 2.0 writers use open_memory, setEndian and put; they
// may send close_memory twice. The values are read in the byte order of
// this side's connector, as 2.0's InPort does. This runtime's writers use
// open_slot and put_slot (see SharedMemoryRing.idl). Pull: the source
// writes into the segment within its get and this side reads it after
// (readPulled), in the byte order of the source's setEndian. A length word
// that points past the mapping is refused with PORT_ERROR and one line.
class SegmentReader : public virtual POA_Quorvex::SharedMemoryRing {
 public:
  // slots: the ring's segments (0 for pull); overwrite: the buffer's full
  // policy, which decides drop_oldest.
  SegmentReader(std::shared_ptr<ConnectorBase> connector, std::size_t slots,
                bool little_endian, bool overwrite, std::string label);
  // The names it mapped are removed too: a writer that died cannot.
  ~SegmentReader() override;

  void open_memory(CORBA::ULongLong size, const char* name) override;
  void create_memory(CORBA::ULongLong size, const char* name) override;
  void close_memory(CORBA::Boolean unlink) override;
  void setInterface(OpenRTM::PortSharedMemory_ptr peer) override;
  void setEndian(CORBA::Boolean little) override;
  OpenRTM::PortStatus put() override;
  OpenRTM::PortStatus get() override;
  void open_slot(CORBA::ULong slot, CORBA::ULongLong size, const char* name) override;
  OpenRTM::PortStatus put_slot(CORBA::ULong slot) override;
  CORBA::Boolean drop_oldest() override;

  // Pull: takes the value the source has just written.
  OpenRTM::PortStatus readPulled();

 private:
  std::shared_ptr<Segment> map(CORBA::ULongLong size, const char* name);
  OpenRTM::PortStatus readPlain(bool little_endian);
  std::uint64_t checkedLength(const Segment* segment, std::size_t header, bool little_endian,
                              const unsigned char*& payload);
  void complain(const std::string& what);

  std::shared_ptr<ConnectorBase> m_connector;
  CdrReceiver* m_receiver;
  const bool m_littleEndian;
  const bool m_overwrite;
  const std::string m_label;
  std::atomic<bool> m_peerLittle{true};
  std::atomic<bool> m_complained{false};
  // Held while a segment is read or replaced.
  std::mutex m_mutex;
  std::shared_ptr<Segment> m_plain;
  std::vector<std::shared_ptr<Segment> > m_slots;
  OpenRTM::PortSharedMemory_var m_peer;
};

// Makes and fills the segments of a connection's writing side.
class SegmentFiller {
 public:
  // size: dataport.shem_default_size (0: none).
  SegmentFiller(std::uint64_t size, bool little_endian, std::string label)
      : m_size(size), m_littleEndian(little_endian), m_label(std::move(label)) {}

  bool littleEndian() const { return m_littleEndian; }
  const std::string& label() const { return m_label; }
  // Marshals value into segment after header octets and sets the length
  // word; a segment missing or too small is replaced first by a new one
  // (the configured size when the value fits, else twice what it needs),
  // which announce(const Segment&) tells the reader of. False, with a line,
  // when the value cannot be marshalled or no segment can be made.
  // (Defined in Writer.cpp, the only user.)
  template <class Announce>
  bool fill(std::unique_ptr<Segment>& segment, std::size_t header, CdrMarshal marshal,
            const void* value, Announce announce) const;

 private:
  bool marshalInto(Segment& segment, std::size_t header, CdrMarshal marshal,
                   const void* value) const;

  const std::uint64_t m_size;
  const bool m_littleEndian;
  const std::string m_label;
};

// The OutPort's end (push). write() calls send under the OutPort's lock, so
// one send runs at a time. It owns the segments and removes them when it
// goes.
//
// Toward an OpenRTM-aist 2.0 reader (slots 0): per value setEndian, on the
// first value a segment and open_memory, the value marshalled into it, put;
// a value that does not fit: close_memory(TRUE), a new segment,
// open_memory. Toward this runtime's reader: a free segment of the ring
// (made, or made anew larger, with open_slot), the value marshalled into
// it, put_slot. With none free the reader's full policy holds: drop_oldest
// frees the segment of its oldest value (overwrite) or refuses (do_nothing),
// and the value is not sent.
class SegmentWriter : public CdrSender {
 public:
  // info and listeners: the OutPort's view of the connection and its
  // listeners, told of each value as corba_cdr's sender tells them.
  SegmentWriter(OpenRTM::PortSharedMemory_ptr peer, std::size_t slots, SegmentFiller filler,
                std::function<void()> lost, ConnectorInfo info, PortListeners& listeners);
  // The connector is going: an OpenRTM-aist 2.0 reader is told to close.
  ~SegmentWriter() override;

  bool send(CdrMarshal marshal, const void* value) override;

 private:
  // Sends one value and sets the reader's answer (BUFFER_FULL for a full
  // ring that refuses it, PORT_ERROR for a value that could not be placed);
  // false when a call raised, which loses the connection.
  bool deliver(CdrMarshal marshal, const void* value, OpenRTM::PortStatus& status);
  OpenRTM::PortStatus sendPlain(CdrMarshal marshal, const void* value);
  OpenRTM::PortStatus sendRing(CdrMarshal marshal, const void* value);
  // The first segment of the ring its reader let go, else the first not
  // made yet; m_slots.size() when every one is held.
  std::size_t freeSlot() const;

  OpenRTM::PortSharedMemory_var m_peer;
  Quorvex::SharedMemoryRing_var m_ring;
  const SegmentFiller m_filler;
  std::function<void()> m_lost;
  PortListeners& m_listeners;
  std::atomic<bool> m_gone{false};
  std::unique_ptr<Segment> m_plain;
  bool m_plainOpened = false;
  std::vector<std::unique_ptr<Segment> > m_slots;
};

// The values an OutPort wrote for a pull connection, marshalled and
// waiting for the reader's get: a ring of buffer.length streams (kept
// between values) under the buffer's full policy.
class PullBuffer : public CdrSender {
 public:
  // info: the OutPort's view of the connection, for its connector
  // listeners.
  PullBuffer(const BufferPolicy& policy, bool little_endian, ConnectorInfo info);

  bool send(CdrMarshal marshal, const void* value) override;
  // Calls use(octets, length) with the oldest value and drops it, holding
  // the buffer meanwhile; false when nothing is buffered.
  template <class Use>
  bool takeOldest(Use use) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == 0) {
      return false;
    }
    const cdrMemoryStream& stream = *m_streams[m_head];
    use(static_cast<const unsigned char*>(stream.bufPtr()), stream.bufSize());
    m_head = (m_head + 1) % m_streams.size();
    --m_count;
    return true;
  }

 private:
  std::mutex m_mutex;
  const bool m_overwrite;
  std::vector<std::unique_ptr<cdrMemoryStream> > m_streams;
  std::size_t m_head = 0;
  std::size_t m_count = 0;
};

// The OutPort's object (pull): the reader gives its own object by
// setInterface; each get writes the oldest buffered value into the
// segment (setEndian first, and open_memory when the segment is new, as
// OpenRTM-aist 2.0's source does) and answers PORT_OK, or BUFFER_EMPTY.
// The reader's close_memory(TRUE) removes the segment.
class SegmentSource : public virtual POA_OpenRTM::PortSharedMemory {
 public:
  SegmentSource(std::shared_ptr<PullBuffer> buffer, SegmentFiller filler);

  void open_memory(CORBA::ULongLong size, const char* name) override;
  void create_memory(CORBA::ULongLong size, const char* name) override;
  void close_memory(CORBA::Boolean unlink) override;
  void setInterface(OpenRTM::PortSharedMemory_ptr peer) override;
  void setEndian(CORBA::Boolean little) override;
  OpenRTM::PortStatus put() override;
  OpenRTM::PortStatus get() override;

 private:
  std::shared_ptr<PullBuffer> m_buffer;
  const SegmentFiller m_filler;
  // Held by a get from start to end and while the segment goes.
  std::mutex m_mutex;
  std::unique_ptr<Segment> m_segment;
  bool m_opened = false;
  OpenRTM::PortSharedMemory_var m_peer;
};

}  // namespace shm
}  // namespace detail
}  // namespace RTC

#endif
