/*
 * Joins a receiving end to its InPort at most once, takes both kinds of end off their ports, and
 * deactivates the served object if there is one.
 */
#include "corba/ServedLink.h"

#include <rtm/InPortBase.h>
#include <rtm/OutPortBase.h>

#include "Log.h"

namespace RTC {
namespace detail {
namespace corba {

void ServedLink::attach() {
  if (m_in != nullptr && !m_attached) {
    m_in->attachInbound(m_inbound);
    m_attached = true;
  }
}

void ServedLink::detachPorts() {
  if (m_in != nullptr && m_attached) {
    m_in->detachInbound(m_inbound.get());
  }
  if (m_out != nullptr && m_sender) {
    m_out->detachSender(m_sender.get());
  }
}

void ServedLink::deactivateServed(const char* what) {
  if (!CORBA::is_nil(m_served.in())) {
    try {
      m_network.deactivate(m_served.in());
    } catch (const CORBA::Exception& e) {
      // Logged, not rethrown: destructors call this, and a CORBA exception escaping one would end
      // the process.
      log(LogLevel::Warn, std::string("deactivating ") + what + ": " + e._name());
    }
  }
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
