// The connection of one OutPort with one InPort: a ring buffer of values
// owned by the connection. By default a full buffer drops its oldest value
// to take a new one, and a drained one lets the reader keep its last value.
#ifndef RTM_DETAIL_CONNECTOR_H
#define RTM_DETAIL_CONNECTOR_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <omniORB4/CORBA.h>

#include <rtm/ConnectorBase.h>
#include <rtm/detail/Storage.h>

namespace RTC {

class InPortBase;
class OutPortBase;

namespace detail {

// Default buffer length of a connection.
constexpr std::size_t kDefaultBufferLength = 8;

// What a connection's buffer does when full or drained (the connector
// properties buffer.length, buffer.write.full_policy and
// buffer.read.empty_policy).
struct BufferPolicy {
  std::size_t length = kDefaultBufferLength;
  // Full: drop the oldest value for the new one (overwrite), else refuse the
  // new one (do_nothing).
  bool overwrite = true;
  // Drained after a value was delivered: the read succeeds and the reader
  // keeps its last value (readback), else the read fails (do_nothing).
  bool readback = true;
};

class ConnectorBase {
 public:
  ConnectorBase(OutPortBase* out, InPortBase* in) : m_out(out), m_in(in) {}
  virtual ~ConnectorBase() {}
  ConnectorBase(const ConnectorBase&) = delete;
  ConnectorBase& operator=(const ConnectorBase&) = delete;

  OutPortBase* outPort() const { return m_out; }
  InPortBase* inPort() const { return m_in; }
  // Each side's view of the connection, as its port's listeners are told;
  // set before the connection is attached.
  const ConnectorInfo& outInfo() const { return m_outInfo; }
  const ConnectorInfo& inInfo() const { return m_inInfo; }
  void setInfo(const ConnectorInfo& out, const ConnectorInfo& in) {
    m_outInfo = out;
    m_inInfo = in;
  }
  // Returns true when a value is buffered.
  virtual bool hasData() const = 0;
  // Returns the number of values buffered.
  virtual std::size_t size() const = 0;
  // Called when the connection has left its InPort: from then on it must
  // not reach the port.
  virtual void detached() {}
  // Called by a read of the InPort before it takes a value: a connection
  // that pulls from another process fetches one then.
  virtual void beforeRead() {}

 private:
  OutPortBase* m_out;
  InPortBase* m_in;
  ConnectorInfo m_outInfo;
  ConnectorInfo m_inInfo;
};

// A value's hold on memory it borrows (a shared-memory segment of another
// process): while the lease lives, the memory stays mapped and its writer
// leaves it alone; ending the lease stores 0 in the release word. A
// connection keeps one per buffered value and hands it to the reader with
// the value, who keeps it until its next read takes another. Moving and
// ending a lease allocate nothing.
class Lease {
 public:
  Lease() = default;
  Lease(std::atomic<std::uint32_t>* release_word, std::shared_ptr<const void> mapping)
      : m_word(release_word), m_mapping(std::move(mapping)) {}
  Lease(Lease&& other) noexcept
      : m_word(other.m_word), m_mapping(std::move(other.m_mapping)) {
    other.m_word = nullptr;
  }
  Lease& operator=(Lease&& other) noexcept {
    if (this != &other) {
      end();
      m_word = other.m_word;
      m_mapping = std::move(other.m_mapping);
      other.m_word = nullptr;
    }
    return *this;
  }
  ~Lease() { end(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  explicit operator bool() const { return m_word != nullptr; }
  // Lets the memory go.
  void end() {
    if (m_word != nullptr) {
      m_word->store(0, std::memory_order_release);
      m_word = nullptr;
    }
    m_mapping.reset();
  }

 private:
  std::atomic<std::uint32_t>* m_word = nullptr;
  std::shared_ptr<const void> m_mapping;
};

// What a read from a connection found.
enum class Take { NeverWritten, Drained, Taken };

// Writes after which a connection frees the storage that none of them
// needed (see Connector).
constexpr std::size_t kIdleStorageWrites = 64;

// The values of a connection live in buffer-length storage values that
// circulate: free ones wait on a stack, and a write fills the one freed
// last (warm in the cache, and the one a keeping-up reader just handed
// back) and appends it to the ring of buffered values; a read exchanges the
// oldest with the reader's variable and puts the variable's old storage on
// the stack. When the ring is full, a write fills the oldest value's
// storage in place. Storage that stayed on the stack, unused, through
// kIdleStorageWrites writes is freed, so a burst leaves no more than the
// storage a reader's usual lag needs. With the reuse rule of Storage.h,
// steady traffic of one size allocates nothing.
//
// Any number of writers and readers may use a connection at once. A write
// fills its storage outside the ring's lock unless the ring is full; a
// reader then waits for that fill.
template <class T>
class Connector : public ConnectorBase {
 public:
  Connector(OutPortBase* out, InPortBase* in, const BufferPolicy& policy)
      : ConnectorBase(out, in),
        m_length(policy.length == 0 ? 1 : policy.length),
        m_overwrite(policy.overwrite),
        m_readback(policy.readback),
        m_values(m_length),
        m_leases(m_length),
        m_ring(m_length),
        m_free(m_length),
        m_freeCount(m_length),
        m_releasedBelow(m_length),
        m_idleBelow(m_length) {
    for (std::size_t i = 0; i < m_length; ++i) {
      m_free[i] = i;
    }
  }

  // Copies value once into the buffer. Returns false when the buffer is
  // full and refuses new values; a full overwriting buffer drops its oldest
  // value.
  bool put(const T& value) {
    return push([&value](T& storage) { assign(storage, value); });
  }

  // Buffers the value fill(T& storage) makes, dropping the oldest value when
  // full (false, and fill not called, when the buffer refuses new values
  // instead). storage holds an earlier value or none; fill must set all of
  // it (assign, or decoding into it). When fill throws, nothing is buffered
  // (and a full buffer has dropped its oldest value). The value keeps lease
  // (which fill may end when the value borrows nothing) until a read hands
  // both over or the value is dropped.
  template <class Fill>
  bool push(Fill&& fill, Lease&& lease = Lease()) {
    std::lock_guard<std::mutex> writing(m_writeMutex);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_count == m_length && !m_overwrite) {
      return false;
    }
    if (m_count == m_length) {
      m_idleBelow = 0;
      const std::size_t oldest = m_ring[m_head];
      // The oldest position becomes the newest.
      m_head = (m_head + 1) % m_length;
      if (m_leases[oldest]) {
        forgetBorrowed(m_values[oldest]);
      }
      try {
        fill(m_values[oldest]);
      } catch (...) {
        forgetBorrowed(m_values[oldest]);
        m_leases[oldest].end();
        --m_count;
        m_free[m_freeCount++] = oldest;
        throw;
      }
      m_leases[oldest] = std::move(lease);
    } else {
      const std::size_t storage = m_free[--m_freeCount];
      m_releasedBelow = std::min(m_releasedBelow, m_freeCount);
      m_idleBelow = std::min(m_idleBelow, m_freeCount);
      lock.unlock();
      try {
        fill(m_values[storage]);
      } catch (...) {
        forgetBorrowed(m_values[storage]);
        lock.lock();
        m_free[m_freeCount++] = storage;
        throw;
      }
      lock.lock();
      m_leases[storage] = std::move(lease);
      m_ring[(m_head + m_count) % m_length] = storage;
      ++m_count;
    }
    m_written = true;
    if (++m_windowWrites == kIdleStorageWrites) {
      releaseIdle(lock);
    }
    return true;
  }

  // Exchanges the oldest buffered value with out (Taken), and its lease
  // with lease, whose earlier one ends; leaves both as they are when the
  // buffer is empty.
  Take take(T& out, Lease& lease) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == 0) {
      return m_written ? Take::Drained : Take::NeverWritten;
    }
    const std::size_t oldest = m_ring[m_head];
    exchange(out, m_values[oldest]);
    forgetBorrowed(m_values[oldest]);
    lease = std::move(m_leases[oldest]);
    m_head = (m_head + 1) % m_length;
    --m_count;
    m_free[m_freeCount++] = oldest;
    return Take::Taken;
  }
  Take take(T& out) {
    Lease none;
    return take(out, none);
  }

  // Drops the oldest buffered value and ends its lease; false when the
  // buffer is empty.
  bool dropOldest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == 0) {
      return false;
    }
    const std::size_t oldest = m_ring[m_head];
    forgetBorrowed(m_values[oldest]);
    m_leases[oldest].end();
    m_head = (m_head + 1) % m_length;
    --m_count;
    m_free[m_freeCount++] = oldest;
    return true;
  }

  bool hasData() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count > 0;
  }

  // True when a read of the drained buffer succeeds (readback).
  bool readsBack() const { return m_readback; }

  std::size_t size() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }

 private:
  // Ends a window of writes: frees the storage on the stack below the lowest
  // level it reached in the window, from where it holds nothing already.
  // Only writes take from the stack, and the writer's lock is held, so those
  // entries stay put after the ring's lock is let go.
  void releaseIdle(std::unique_lock<std::mutex>& lock) {
    const std::size_t from = m_releasedBelow;
    const std::size_t to = m_idleBelow;
    m_releasedBelow = to;
    m_idleBelow = m_freeCount;
    m_windowWrites = 0;
    lock.unlock();
    for (std::size_t i = from; i < to; ++i) {
      release(m_values[m_free[i]]);
    }
  }

  // Held by a write from start to end.
  std::mutex m_writeMutex;
  // Held while the ring and the stack change.
  mutable std::mutex m_mutex;
  const std::size_t m_length;
  const bool m_overwrite;
  const bool m_readback;
  std::vector<T> m_values;
  // What each storage value borrows, while it is buffered.
  std::vector<Lease> m_leases;
  // The buffered values' storage, oldest at m_head.
  std::vector<std::size_t> m_ring;
  std::size_t m_head = 0;
  std::size_t m_count = 0;
  // The free storage, last freed on top (m_free[m_freeCount - 1]).
  std::vector<std::size_t> m_free;
  std::size_t m_freeCount;
  // Stack entries below this hold nothing.
  std::size_t m_releasedBelow;
  // The lowest the stack has been in this window of writes.
  std::size_t m_idleBelow;
  std::size_t m_windowWrites = 0;
  bool m_written = false;
};

template <class T>
auto repositoryIdOf(int)
    -> decltype(std::declval<CORBA::Any&>() <<= std::declval<const T&>(), std::string()) {
  CORBA::Any any;
  any <<= T();
  CORBA::TypeCode_var tc = any.type();
  try {
    return tc->id();
  } catch (const CORBA::TypeCode::BadKind&) {
    return typeid(T).name();
  }
}

template <class T>
std::string repositoryIdOf(long) {
  return typeid(T).name();
}

// Returns the IDL repository id of T ("IDL:RTC/TimedString:1.0"), or the
// C++ type name of a type that has none.
template <class T>
std::string repositoryId() {
  return repositoryIdOf<T>(0);
}

}  // namespace detail
}  // namespace RTC

#endif
