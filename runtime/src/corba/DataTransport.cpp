#include "corba/DataTransport.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <rtm/InPortBase.h>
#include <rtm/OutPortBase.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/detail/Listeners.h>
#include <rtm/idl/DataPortSkel.h>

#include "Hooks.h"
#include "Log.h"
#include "Ports.h"
#include "corba/ServedLink.h"
#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {
namespace {

// The receiving end: each put is decoded straight into the connection's
// buffer. It holds the connection, so a put still running when the port
// goes finds its buffer alive.
class InPortCdrServant : public virtual POA_OpenRTM::InPortCdr {
 public:
  // Not inlined: GCC's bounds check misreads the virtual base of an inlined
  // skeleton constructor in the sanitizer build.
  [[gnu::noinline]] explicit InPortCdrServant(std::shared_ptr<ConnectorBase> connector)
      : m_connector(std::move(connector)),
        m_receiver(dynamic_cast<CdrReceiver*>(m_connector.get())) {}

  OpenRTM::PortStatus put(const OpenRTM::CdrData& data) override {
    // Every connection this port accepts carries little-endian values.
    OpenRTM::PortStatus status = m_receiver->receive(data.get_buffer(), data.length(), true);
    if (status == OpenRTM::PORT_ERROR && !m_complained.exchange(true)) {
      log(LogLevel::Warn, "a put from another process held no value of the port's type");
    }
    return status;
  }

 private:
  std::shared_ptr<ConnectorBase> m_connector;
  CdrReceiver* m_receiver;
  std::atomic<bool> m_complained{false};
};

// The sending end. write() calls send under the OutPort's lock, so one
// send runs at a time; the marshalling stream keeps its buffer between
// values, so steady traffic of one size allocates nothing here. The port's
// data listeners get the value and the octets put.
class Sender : public CdrSender {
 public:
  Sender(OpenRTM::InPortCdr_ptr peer, std::string label, std::function<void()> lost,
         ConnectorInfo info, PortListeners& listeners)
      : CdrSender(std::move(info)),
        m_peer(OpenRTM::InPortCdr::_duplicate(peer)),
        m_label(std::move(label)),
        m_lost(std::move(lost)),
        m_listeners(listeners) {
    m_stream.setByteSwapFlag(true);
  }

  bool send(CdrMarshal marshal, const void* value) override {
    if (m_gone.load()) {
      return false;
    }
    m_stream.rewindPtrs();
    try {
      marshal(m_stream, value);
    } catch (const CORBA::SystemException& e) {
      log(LogLevel::Warn, m_label + ": a value could not be marshalled: " + e._name());
      return false;
    }
    OpenRTM::PortStatus status = OpenRTM::PORT_OK;
    if (!m_listeners.anyData()) {
      return put(status) && status == OpenRTM::PORT_OK;
    }
    ListenedValue listened(value, m_stream);
    m_listeners.notify(ON_SEND, info(), listened);
    const bool reached = put(status);
    if (reached) {
      notifyAnswer(m_listeners, info(), listened, status);
    } else {
      m_listeners.notify(ON_RECEIVER_TIMEOUT, info(), listened);
    }
    return reached && status == OpenRTM::PORT_OK;
  }

 private:
  // Puts the marshalled value; false when the call raised, which loses the
  // connection.
  bool put(OpenRTM::PortStatus& status) {
    const CORBA::ULong length = m_stream.bufSize();
    // The octets stay in the stream's buffer: the sequence only borrows it.
    OpenRTM::CdrData data(length, length, static_cast<CORBA::Octet*>(m_stream.bufPtr()), false);
    try {
      status = m_peer->put(data);
      return true;
    } catch (const CORBA::Exception& e) {
      if (!m_gone.exchange(true)) {
        peerLine(m_label + ": connection to another process dropped: put raised " + e._name());
        m_lost();
      }
      return false;
    }
  }

  OpenRTM::InPortCdr_var m_peer;
  std::string m_label;
  std::function<void()> m_lost;
  PortListeners& m_listeners;
  cdrMemoryStream m_stream;
  std::atomic<bool> m_gone{false};
};

// One side's info of a connection, as its port's listeners are told. The
// octets travel little-endian whatever order the list names first, so the
// info names little for a list that does not start with it.
ConnectorInfo carriedInfo(Hooks& network, const ConnectorProfile& cp,
                          const coil::Properties& props) {
  ConnectorInfo info = connectorInfo(network, cp, props);
  if (!cdrLittleEndian(info.properties)) {
    info.properties.setProperty("serializer.cdr.endian", "little");
  }
  return info;
}

// The peer's InPortCdr object from the connector's entries: the IOR string
// first, then the object reference.
OpenRTM::InPortCdr_ptr peerSink(Hooks& network, const ConnectorProfile& cp) {
  return peerReference<OpenRTM::InPortCdr>(network, cp, "dataport.corba_cdr.inport_ior",
                                           "dataport.corba_cdr.inport_ref");
}

// One connection end: the receiving one with its InPortCdr object, or the
// sending one.
class CdrLink : public ServedLink {
 public:
  explicit CdrLink(Hooks& network) : ServedLink(network) {}
  ~CdrLink() override {
    detachPorts();
    deactivateServed("an InPortCdr object");
  }
};

class CdrTransport : public DataTransport {
 public:
  explicit CdrTransport(Hooks& network) : m_network(network) {}

  std::unique_ptr<DataLink> publishInbound(InPortBase& in, const coil::Properties& props,
                                           ConnectorProfile& cp, ReturnCode_t& rc) override;
  std::unique_ptr<DataLink> subscribeOutbound(OutPortBase& out, const std::string& label,
                                              const ConnectorProfile& cp,
                                              std::function<void()> lost,
                                              ReturnCode_t& rc) override;

 private:
  Hooks& m_network;
};

std::unique_ptr<DataLink> CdrTransport::publishInbound(InPortBase& in,
                                                       const coil::Properties& props,
                                                       ConnectorProfile& cp, ReturnCode_t& rc) {
  std::shared_ptr<ConnectorBase> inbound = in.makeInbound(bufferPolicy(props));
  if (!inbound) {
    rc = BAD_PARAMETER;
    return nullptr;
  }
  inbound->setInfo(ConnectorInfo(), carriedInfo(m_network, cp, props));
  std::unique_ptr<CdrLink> link(new CdrLink(m_network));
  link->m_in = &in;
  link->m_inbound = inbound;
  InPortCdrServant* servant = new InPortCdrServant(inbound);
  try {
    // The POA owns the servant from here on.
    link->m_served = m_network.activate(servant);
    servant->_remove_ref();
    appendString(cp.properties, "dataport.corba_cdr.inport_ior",
                 m_network.referenceString(link->m_served.in()));
    OpenRTM::InPortCdr_var sink = OpenRTM::InPortCdr::_narrow(link->m_served.in());
    CORBA::ULong n = cp.properties.length();
    cp.properties.length(n + 1);
    cp.properties[n].name = CORBA::string_dup("dataport.corba_cdr.inport_ref");
    cp.properties[n].value <<= sink.in();
  } catch (const CORBA::Exception& e) {
    log(LogLevel::Error, std::string("an InPortCdr object cannot be made: ") + e._name());
    if (CORBA::is_nil(link->m_served.in())) {
      servant->_remove_ref();
    }
    rc = RTC_ERROR;
    return nullptr;
  }
  rc = RTC_OK;
  return link;
}

std::unique_ptr<DataLink> CdrTransport::subscribeOutbound(OutPortBase& out,
                                                          const std::string& label,
                                                          const ConnectorProfile& cp,
                                                          std::function<void()> lost,
                                                          ReturnCode_t& rc) {
  OpenRTM::InPortCdr_var sink = peerSink(m_network, cp);
  if (CORBA::is_nil(sink.in()) || !out.marshals()) {
    rc = BAD_PARAMETER;
    return nullptr;
  }
  std::unique_ptr<CdrLink> link(new CdrLink(m_network));
  link->m_out = &out;
  link->m_sender = std::make_shared<Sender>(
      sink.in(), label, std::move(lost),
      carriedInfo(m_network, cp, connectionProperties(cp.properties, PortKind::DataOut)),
      out.listeners());
  out.attachSender(link->m_sender);
  rc = RTC_OK;
  return link;
}

}  // namespace

std::unique_ptr<DataTransport> makeCdrTransport(Hooks& network) {
  return std::make_unique<CdrTransport>(network);
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
