// The typed ends of a data connection to a port of another process
// (interface type corba_cdr). Values travel as the bare CDR encoding of one
// value of the port's type, little-endian, aligned from the first octet.
//
// The writing end is a CdrSender held by the OutPort: write() hands it a
// function that marshals the port's type, and the sender (the CORBA layer)
// puts the octets to the peer's OpenRTM::InPortCdr object. The reading end
// is an InboundConnector held by the InPort like any connection: a
// transport hands it the octets of each value it receives (the CORBA
// layer's InPortCdr servant: each put), and read() takes values from it as
// from a connection within the process.
//
// What arrives may come from anyone, so an InboundConnector bounds what a
// connection holds by what valid values need, whatever the octets:
// - the octets are first checked against the type's shape (CdrCheck.h): a
//   count no value could fill is refused (PORT_ERROR) before anything is
//   allocated, any storage touched or any lock taken;
// - checked octets are decoded into a slot by the decoding rule of
//   Storage.h: its storage stays within twice what the value needs, and a
//   decoding that fails all the same leaves the slot empty;
// - writes to one connection take turns, so another writer's put waits at
//   most for one valid value's decoding (a memory copy of at most the
//   message), never for a refused one.
// So a connection of buffer.length N holds at most N values' storage, each
// at most twice what its value needs, and the reader's variable one more.
// Every transport that carries octets into an input goes through
// receive().
#ifndef RTM_DETAIL_CDRTRANSPORT_H
#define RTM_DETAIL_CDRTRANSPORT_H

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <omniORB4/CORBA.h>

#include <rtm/ConnectorBase.h>
#include <rtm/InPortBase.h>
#include <rtm/detail/CdrCheck.h>
#include <rtm/detail/Connector.h>
#include <rtm/detail/Listeners.h>
#include <rtm/detail/SharedDecode.h>
#include <rtm/idl/DataPortSkel.h>

namespace RTC {
namespace detail {

class CdrSender {
 public:
  CdrSender() {}
  // info: the OutPort's view of the connection, for its listeners.
  explicit CdrSender(ConnectorInfo info) : m_info(std::move(info)) {}
  virtual ~CdrSender() {}
  const ConnectorInfo& info() const { return m_info; }
  // Sends one value. Returns false when the peer refused it or the
  // connection is lost; never throws and never waits longer than the
  // runtime's bound on calls into other processes.
  virtual bool send(CdrMarshal marshal, const void* value) = 0;

 private:
  ConnectorInfo m_info;
};

// What the InPortCdr servant calls for each put.
class CdrReceiver {
 public:
  virtual ~CdrReceiver() {}
  // Decodes one value into the buffer: PORT_OK; BUFFER_FULL when the buffer
  // is full and refuses new values; PORT_ERROR when the octets are no value
  // of the port's type.
  virtual OpenRTM::PortStatus receive(const CORBA::Octet* data, CORBA::ULong length,
                                      bool little_endian) = 0;
  // The same for octets in a shared-memory segment that stays mapped while
  // lease lives: the value's pixels borrow them and the value keeps the
  // lease; a value that borrows nothing ends it at once, as does a refused
  // one.
  virtual OpenRTM::PortStatus receiveShared(const CORBA::Octet* data, CORBA::ULong length,
                                            bool little_endian, Lease lease) = 0;
  // Drops the oldest buffered value; false when there is none.
  virtual bool dropOldest() = 0;
  // Pull: fetch runs before each read of the InPort takes a value (and
  // stores what it fetches through receive). Set before the connection is
  // attached.
  virtual void fetchBeforeRead(std::function<void()> fetch) = 0;
};

// With listeners on its port, a put is told to them around the storing;
// once the connection has left its port, puts no longer reach the port.
template <class T>
class InboundConnector : public Connector<T>, public CdrReceiver {
 public:
  InboundConnector(InPortBase* in, const BufferPolicy& policy)
      : Connector<T>(nullptr, in, policy), m_listened(in) {}

  OpenRTM::PortStatus receive(const CORBA::Octet* data, CORBA::ULong length,
                              bool little_endian) override {
    std::lock_guard<std::recursive_mutex> lock(m_portMutex);
    if (m_listened == nullptr || !m_listened->listeners().anyData()) {
      return store(data, length, little_endian);
    }
    return receiveListened(m_listened->listeners(), this->inInfo(), data, length,
                           [&] { return store(data, length, little_endian); });
  }

  OpenRTM::PortStatus receiveShared(const CORBA::Octet* data, CORBA::ULong length,
                                    bool little_endian, Lease lease) override {
    std::lock_guard<std::recursive_mutex> lock(m_portMutex);
    if (m_listened == nullptr || !m_listened->listeners().anyData()) {
      return storeShared(data, length, little_endian, std::move(lease));
    }
    return receiveListened(m_listened->listeners(), this->inInfo(), data, length, [&] {
      return storeShared(data, length, little_endian, std::move(lease));
    });
  }

  bool dropOldest() override { return Connector<T>::dropOldest(); }

  void fetchBeforeRead(std::function<void()> fetch) override { m_fetch = std::move(fetch); }
  void beforeRead() override {
    if (m_fetch) {
      m_fetch();
    }
  }

  void detached() override {
    std::lock_guard<std::recursive_mutex> lock(m_portMutex);
    m_listened = nullptr;
  }

 private:
  OpenRTM::PortStatus store(const CORBA::Octet* data, CORBA::ULong length, bool little_endian) {
    if (!cdrShape<T>().holds(data, length, little_endian)) {
      return OpenRTM::PORT_ERROR;
    }
    try {
      bool stored = this->push([&](T& storage) {
        cdrMemoryStream stream(const_cast<CORBA::Octet*>(data), length);
        stream.setByteSwapFlag(little_endian);
        decodeInto(storage, stream);
      });
      return stored ? OpenRTM::PORT_OK : OpenRTM::BUFFER_FULL;
    } catch (const CORBA::SystemException&) {
      return OpenRTM::PORT_ERROR;
    }
  }

  OpenRTM::PortStatus storeShared(const CORBA::Octet* data, CORBA::ULong length,
                                  bool little_endian, Lease lease) {
    if (!cdrShape<T>().holds(data, length, little_endian)) {
      return OpenRTM::PORT_ERROR;
    }
    try {
      // push takes lease by reference: a fill that ends it ends what the
      // buffer keeps. A decoding that fails empties the storage.
      bool stored = this->push(
          [&](T& storage) {
            RegionInput in(data, length, little_endian);
            try {
              if (!decodeShared(storage, in)) {
                lease.end();
              }
            } catch (...) {
              forgetBorrowed(storage);
              release(storage);
              throw;
            }
          },
          std::move(lease));
      return stored ? OpenRTM::PORT_OK : OpenRTM::BUFFER_FULL;
    } catch (const CORBA::SystemException&) {
      return OpenRTM::PORT_ERROR;
    }
  }

  std::function<void()> m_fetch;
  // Held while a put uses the port, and while the connection leaves it.
  std::recursive_mutex m_portMutex;
  InPortBase* m_listened;
};

template <class T>
void marshalValue(cdrStream& stream, const void* value) {
  *static_cast<const T*>(value) >>= stream;
}

template <class T>
auto cdrMarshalOf(int) -> decltype(std::declval<const T&>() >>= std::declval<cdrStream&>(),
                                   CdrMarshal()) {
  return &marshalValue<T>;
}

template <class T>
CdrMarshal cdrMarshalOf(long) {
  return nullptr;
}

// The marshalling function of T; null for a type without a CDR encoding.
template <class T>
CdrMarshal cdrMarshal() {
  return cdrMarshalOf<T>(0);
}

template <class T>
auto makeInboundOf(InPortBase* in, const BufferPolicy& policy, int)
    -> decltype(std::declval<T&>() <<= std::declval<cdrStream&>(),
                std::shared_ptr<ConnectorBase>()) {
  return std::make_shared<InboundConnector<T> >(in, policy);
}

template <class T>
std::shared_ptr<ConnectorBase> makeInboundOf(InPortBase*, const BufferPolicy&, long) {
  return nullptr;
}

// A connection of in fed from another process; null for a type without a
// CDR encoding.
template <class T>
std::shared_ptr<ConnectorBase> makeInbound(InPortBase* in, const BufferPolicy& policy) {
  return makeInboundOf<T>(in, policy, 0);
}

}  // namespace detail
}  // namespace RTC

#endif
