// The connection of one OutPort with one InPort: a ring buffer of values
// owned by the connection. A full buffer drops its oldest value to take a
// new one. One writer thread and one reader thread may use it at once.
#ifndef RTM_DETAIL_CONNECTOR_H
#define RTM_DETAIL_CONNECTOR_H

#include <cstddef>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <omniORB4/CORBA.h>

#include <rtm/detail/Relocate.h>

namespace RTC {

class InPortBase;
class OutPortBase;

namespace detail {

// Default buffer length of a connection.
constexpr std::size_t kDefaultBufferLength = 8;

class ConnectorBase {
 public:
  ConnectorBase(OutPortBase* out, InPortBase* in) : m_out(out), m_in(in) {}
  virtual ~ConnectorBase() {}
  ConnectorBase(const ConnectorBase&) = delete;
  ConnectorBase& operator=(const ConnectorBase&) = delete;

  OutPortBase* outPort() const { return m_out; }
  InPortBase* inPort() const { return m_in; }
  // Returns true when a value is buffered.
  virtual bool hasData() const = 0;
  // Returns the number of values buffered.
  virtual std::size_t size() const = 0;

 private:
  OutPortBase* m_out;
  InPortBase* m_in;
};

// What a read from a connection found.
enum class Take { NeverWritten, Drained, Taken };

template <class T>
class Connector : public ConnectorBase {
 public:
  Connector(OutPortBase* out, InPortBase* in, std::size_t length)
      : ConnectorBase(out, in), m_slots(length == 0 ? 1 : length) {}

  // Copies value once into the buffer, dropping the oldest value when full.
  void put(const T& value) {
    T copy;
    duplicate(copy, value);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == m_slots.size()) {
      m_head = (m_head + 1) % m_slots.size();
      --m_count;
    }
    relocate(m_slots[(m_head + m_count) % m_slots.size()], copy);
    ++m_count;
    m_written = true;
  }

  // Moves the oldest buffered value into out (Taken); leaves out as it is
  // when the buffer is empty.
  Take take(T& out) {
    T value;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_count == 0) {
        return m_written ? Take::Drained : Take::NeverWritten;
      }
      relocate(value, m_slots[m_head]);
      m_head = (m_head + 1) % m_slots.size();
      --m_count;
    }
    relocate(out, value);
    return Take::Taken;
  }

  bool hasData() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count > 0;
  }

  std::size_t size() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<T> m_slots;
  std::size_t m_head = 0;
  std::size_t m_count = 0;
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
