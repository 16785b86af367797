/*
 * Keeps a port's listeners in one list per event type and calls them as data moves or connections
 * change. A data event carries a ListenedValue, which a listener either takes as a typed value or
 * receives as octets that are marshalled only when first asked for. receiveListened and
 * notifyAnswer turn a port status into the matching events. Each list has its own recursive mutex,
 * held during the callbacks, and a counter that lets an event without listeners skip the lock.
 */
#include <rtm/ConnectorListener.h>
#include <rtm/detail/Listeners.h>

#include <string>

#include "Log.h"

namespace RTC {
namespace {

// clang-format off
// Names by value, as toString gives them.
constexpr const char* kDataListenerNames[] = {
    "ON_BUFFER_WRITE",  "ON_BUFFER_FULL",   "ON_BUFFER_WRITE_TIMEOUT", "ON_BUFFER_OVERWRITE",
    "ON_BUFFER_READ",   "ON_SEND",          "ON_RECEIVED",             "ON_RECEIVER_FULL",
    "ON_RECEIVER_TIMEOUT", "ON_RECEIVER_ERROR",
};
// Indexed by the enum value, so the order must follow the enum; the assertions below check only
// the number of names.
constexpr const char* kListenerNames[] = {
    "ON_BUFFER_EMPTY", "ON_BUFFER_READ_TIMEOUT", "ON_SENDER_EMPTY", "ON_SENDER_TIMEOUT",
    "ON_SENDER_ERROR", "ON_CONNECT",             "ON_DISCONNECT",
};
// clang-format on
static_assert(sizeof kDataListenerNames / sizeof kDataListenerNames[0] ==
                  CONNECTOR_DATA_LISTENER_NUM,
              "one name per data listener type");
static_assert(sizeof kListenerNames / sizeof kListenerNames[0] == CONNECTOR_LISTENER_NUM,
              "one name per connector listener type");

// Guards the array indexing by type: with 7 connector types, 0 to 6 pass, while -1 and 7 do not.
bool valid(int type, int count) { return type >= 0 && type < count; }

void refuse(const char* kind, int type) {
  detail::log(detail::LogLevel::Error,
              std::string(kind) + " of unknown type " + std::to_string(type) + " ignored");
}

}  // namespace

ConnectorDataListener::~ConnectorDataListener() {}

const char* ConnectorDataListener::toString(ConnectorDataListenerType type) {
  return valid(type, CONNECTOR_DATA_LISTENER_NUM) ? kDataListenerNames[type] : "";
}

bool ConnectorDataListener::takeValue(const ConnectorInfo&, const std::type_info&, const void*) {
  return false;
}

ConnectorListener::~ConnectorListener() {}

const char* ConnectorListener::toString(ConnectorListenerType type) {
  return valid(type, CONNECTOR_LISTENER_NUM) ? kListenerNames[type] : "";
}

namespace detail {

// Returns a ready stream as it is, else fills m_made and reuses it. The reference stays valid for
// later calls, but its content changes when a value is marshalled again in the other byte order.
const cdrMemoryStream& ListenedValue::octets(bool little_endian) {
  if (m_ready != nullptr) {
    return *m_ready;
  }
  // Raw octets already have their byte order, so one copy serves both requests. A marshalled value
  // is reused only for the same order: little, little, big marshals twice.
  if (m_isMade && (m_data != nullptr || m_madeLittle == little_endian)) {
    return m_made;
  }
  // Without the rewind, a second marshalling would be appended to the first.
  m_made.rewindPtrs();
  if (m_data != nullptr) {
    m_made.put_octet_array(m_data, static_cast<int>(m_length));
  } else if (m_marshal != nullptr) {
    m_made.setByteSwapFlag(little_endian);
    m_marshal(m_made, m_value);
  }
  m_isMade = true;
  m_madeLittle = little_endian;
  return m_made;
}

PortListeners::~PortListeners() {
  // Lists are emptied from the highest type down, connector listeners before data listeners.
  for (int t = CONNECTOR_LISTENER_NUM - 1; t >= 0; --t) {
    clean(m_connector[t]);
  }
  for (int t = CONNECTOR_DATA_LISTENER_NUM - 1; t >= 0; --t) {
    clean(m_data[t]);
  }
}

template <class Listener>
bool PortListeners::addTo(List<Listener>& list, Listener* listener, bool autoclean) {
  if (listener == nullptr) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  list.entries.push_back({listener, autoclean});
  // Stored under the lock but read without it in notify, where it only decides whether taking the
  // lock is worthwhile.
  list.count.store(list.entries.size(), std::memory_order_relaxed);
  return true;
}

template <class Listener>
bool PortListeners::removeFrom(List<Listener>& list, Listener* listener) {
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  for (auto it = list.entries.begin(); it != list.entries.end(); ++it) {
    if (it->listener != listener) {
      continue;
    }
    // Read before the erase, which invalidates the iterator.
    const bool owned = it->autoclean;
    list.entries.erase(it);
    list.count.store(list.entries.size(), std::memory_order_relaxed);
    if (owned) {
      delete listener;
    }
    return true;
  }
  return false;
}

// Deletes the owned listeners without locking, so no other thread may still be using the list; the
// destructor is the caller here.
template <class Listener>
void PortListeners::clean(List<Listener>& list) {
  for (const auto& entry : list.entries) {
    if (entry.autoclean) {
      delete entry.listener;
    }
  }
  list.entries.clear();
}

void PortListeners::add(ConnectorDataListenerType type, ConnectorDataListener* listener,
                        bool autoclean) {
  if (!valid(type, CONNECTOR_DATA_LISTENER_NUM)) {
    refuse("connector data listener", type);
    return;
  }
  if (addTo(m_data[type], listener, autoclean)) {
    // m_dataCount totals the entries of all data types, so it moves only when an entry was really
    // added, or removed in remove.
    m_dataCount.fetch_add(1, std::memory_order_relaxed);
  }
}

void PortListeners::add(ConnectorListenerType type, ConnectorListener* listener, bool autoclean) {
  if (!valid(type, CONNECTOR_LISTENER_NUM)) {
    refuse("connector listener", type);
    return;
  }
  addTo(m_connector[type], listener, autoclean);
}

void PortListeners::remove(ConnectorDataListenerType type, ConnectorDataListener* listener) {
  // Takes out the first matching entry only: a listener added twice needs two removals. An unknown
  // type is ignored without a log line.
  if (valid(type, CONNECTOR_DATA_LISTENER_NUM) && removeFrom(m_data[type], listener)) {
    m_dataCount.fetch_sub(1, std::memory_order_relaxed);
  }
}

void PortListeners::remove(ConnectorListenerType type, ConnectorListener* listener) {
  if (valid(type, CONNECTOR_LISTENER_NUM)) {
    removeFrom(m_connector[type], listener);
  }
}

// Index by index: a listener may change the list it is called from.
void PortListeners::notify(ConnectorDataListenerType type, const ConnectorInfo& info,
                           ListenedValue& value) {
  List<ConnectorDataListener>& list = m_data[type];
  // A listener being added on another thread at this moment may miss this event.
  if (list.count.load(std::memory_order_relaxed) == 0) {
    return;
  }
  // Recursive, so that a callback can add or remove listeners of the same type on this thread.
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  enum { Unknown, Little, Big } order = Unknown;
  // The size is read again on each pass: if the first of two listeners adds a third, the third is
  // still called for this event.
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    ConnectorDataListener* listener = list.entries[i].listener;
    // A listener that takes the typed value is done; the octets are made only if some listener
    // declines, as the base takeValue does.
    if (value.value() != nullptr && m_valueType != nullptr &&
        listener->takeValue(info, *m_valueType, value.value())) {
      continue;
    }
    // The connection's byte order is looked up at most once per event, and not at all when every
    // listener took the value.
    if (order == Unknown) {
      order = cdrLittleEndian(info.properties) ? Little : Big;
    }
    (*listener)(info, value.octets(order == Little));
  }
}

void PortListeners::notify(ConnectorListenerType type, const ConnectorInfo& info) {
  List<ConnectorListener>& list = m_connector[type];
  if (list.count.load(std::memory_order_relaxed) == 0) {
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    (*list.entries[i].listener)(info);
  }
}

OpenRTM::PortStatus receiveListened(PortListeners& listeners, const ConnectorInfo& info,
                                    const CORBA::Octet* data, CORBA::ULong length,
                                    const std::function<OpenRTM::PortStatus()>& store) {
  // Shared by all the events below, so the octets are copied at most once however many listeners
  // read them.
  ListenedValue value(data, length);
  listeners.notify(ON_RECEIVED, info, value);
  // ON_RECEIVED has gone out by now, whatever the outcome of store; the status then picks the
  // further events and is returned unchanged.
  const OpenRTM::PortStatus status = store();
  switch (status) {
    case OpenRTM::PORT_OK:
      listeners.notify(ON_BUFFER_WRITE, info, value);
      break;
    case OpenRTM::BUFFER_FULL:
      // A full buffer is reported twice, first as the buffer's event and then as the receiver's.
      listeners.notify(ON_BUFFER_FULL, info, value);
      listeners.notify(ON_RECEIVER_FULL, info, value);
      break;
    case OpenRTM::PORT_ERROR:
    case OpenRTM::BUFFER_EMPTY:
    case OpenRTM::BUFFER_TIMEOUT:
    case OpenRTM::UNKNOWN_ERROR:
      listeners.notify(ON_RECEIVER_ERROR, info, value);
      break;
  }
  return status;
}

// Stores nothing and maps a status already obtained to a single event. Unlike receiveListened, it
// reports BUFFER_TIMEOUT as ON_RECEIVER_TIMEOUT instead of an error, and BUFFER_FULL only as
// ON_RECEIVER_FULL.
void notifyAnswer(PortListeners& listeners, const ConnectorInfo& info, ListenedValue& value,
                  OpenRTM::PortStatus status) {
  switch (status) {
    case OpenRTM::PORT_OK:
      listeners.notify(ON_RECEIVED, info, value);
      return;
    case OpenRTM::BUFFER_FULL:
      listeners.notify(ON_RECEIVER_FULL, info, value);
      return;
    case OpenRTM::BUFFER_TIMEOUT:
      listeners.notify(ON_RECEIVER_TIMEOUT, info, value);
      return;
    case OpenRTM::PORT_ERROR:
    case OpenRTM::BUFFER_EMPTY:
    case OpenRTM::UNKNOWN_ERROR:
      listeners.notify(ON_RECEIVER_ERROR, info, value);
      return;
  }
}

}  // namespace detail
}  // namespace RTC
