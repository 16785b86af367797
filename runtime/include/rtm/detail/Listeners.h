// The connector listeners of one data port, and the value a data event is
// about. A port calls its listeners only after asking whether it has any of
// that type, which costs one atomic load; with none it neither marshals nor
// copies anything.
#ifndef RTM_DETAIL_LISTENERS_H
#define RTM_DETAIL_LISTENERS_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <typeinfo>
#include <vector>

#include <omniORB4/CORBA.h>

#include <rtm/ConnectorListener.h>
#include <rtm/idl/DataPortSkel.h>

namespace RTC {
namespace detail {

// Marshals the value behind the pointer (of the port's type) into a stream.
using CdrMarshal = void (*)(cdrStream& stream, const void* value);

// The value of one data event, as the port has it: a value of its type,
// that value together with its octets, or octets received from another
// process. Listeners that take the value get it as it is; the others get
// octets, made (or copied out of the received ones) once, at the first
// listener that needs them.
class ListenedValue {
 public:
  ListenedValue(const void* value, CdrMarshal marshal)
      : m_value(value), m_marshal(marshal) {}
  ListenedValue(const void* value, const cdrMemoryStream& octets)
      : m_value(value), m_ready(&octets) {}
  ListenedValue(const CORBA::Octet* data, CORBA::ULong length)
      : m_data(data), m_length(length) {}
  ListenedValue(const ListenedValue&) = delete;
  ListenedValue& operator=(const ListenedValue&) = delete;

  // The value of the port's type; null when there are only octets.
  const void* value() const { return m_value; }
  // The octets; a value is marshalled in the byte order asked for (octets
  // at hand are given as they are). Empty for a type without a CDR
  // encoding.
  const cdrMemoryStream& octets(bool little_endian);

 private:
  const void* m_value = nullptr;
  CdrMarshal m_marshal = nullptr;
  const cdrMemoryStream* m_ready = nullptr;
  const CORBA::Octet* m_data = nullptr;
  CORBA::ULong m_length = 0;
  cdrMemoryStream m_made;
  bool m_isMade = false;
  bool m_madeLittle = true;
};

class PortListeners {
 public:
  PortListeners() = default;
  // Deletes the listeners added with autoclean: the connector listeners
  // from the last type to the first, then the data listeners likewise,
  // each type's in the order they were added.
  ~PortListeners();
  PortListeners(const PortListeners&) = delete;
  PortListeners& operator=(const PortListeners&) = delete;

  // The C++ type of the port's values, for listeners that take the value.
  void setValueType(const std::type_info& type) { m_valueType = &type; }

  // Appends listener to the list of type; with autoclean the port owns it.
  // An invalid type is one log line, and the listener is neither kept nor
  // deleted.
  void add(ConnectorDataListenerType type, ConnectorDataListener* listener, bool autoclean);
  void add(ConnectorListenerType type, ConnectorListener* listener, bool autoclean);
  // Removes the first entry of listener from the list of type, deleting it
  // when it was added with autoclean.
  void remove(ConnectorDataListenerType type, ConnectorDataListener* listener);
  void remove(ConnectorListenerType type, ConnectorListener* listener);

  // True when a data listener of any type (of type) is registered.
  bool anyData() const { return m_dataCount.load(std::memory_order_relaxed) != 0; }
  bool has(ConnectorDataListenerType type) const {
    return m_data[type].count.load(std::memory_order_relaxed) != 0;
  }
  // Calls the listeners of type for the connection described by info.
  void notify(ConnectorDataListenerType type, const ConnectorInfo& info, ListenedValue& value);
  void notify(ConnectorListenerType type, const ConnectorInfo& info);

 private:
  template <class Listener>
  struct List {
    struct Entry {
      Listener* listener;
      bool autoclean;
    };
    // Recursive: a listener may add or remove listeners of its port.
    std::recursive_mutex mutex;
    std::vector<Entry> entries;
    std::atomic<std::size_t> count{0};
  };
  template <class Listener>
  static bool addTo(List<Listener>& list, Listener* listener, bool autoclean);
  template <class Listener>
  static bool removeFrom(List<Listener>& list, Listener* listener);
  template <class Listener>
  static void clean(List<Listener>& list);

  const std::type_info* m_valueType = nullptr;
  List<ConnectorDataListener> m_data[CONNECTOR_DATA_LISTENER_NUM];
  List<ConnectorListener> m_connector[CONNECTOR_LISTENER_NUM];
  std::atomic<std::size_t> m_dataCount{0};
};

// An InPort's events around storing octets received from another process:
// ON_RECEIVED, then store(), then by its answer ON_BUFFER_WRITE (PORT_OK),
// ON_BUFFER_FULL and ON_RECEIVER_FULL (BUFFER_FULL) or ON_RECEIVER_ERROR.
// Returns store's answer.
OpenRTM::PortStatus receiveListened(PortListeners& listeners, const ConnectorInfo& info,
                                    const CORBA::Octet* data, CORBA::ULong length,
                                    const std::function<OpenRTM::PortStatus()>& store);
// An OutPort's event once the receiver answered status: ON_RECEIVED
// (PORT_OK), ON_RECEIVER_FULL (BUFFER_FULL), ON_RECEIVER_TIMEOUT
// (BUFFER_TIMEOUT) or ON_RECEIVER_ERROR.
void notifyAnswer(PortListeners& listeners, const ConnectorInfo& info, ListenedValue& value,
                  OpenRTM::PortStatus status);

}  // namespace detail
}  // namespace RTC

#endif
