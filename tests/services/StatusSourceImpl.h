// Servant of ServiceTest::StatusSource answering a fixed script of words.
#ifndef SERVICES_TEST_STATUSSOURCEIMPL_H
#define SERVICES_TEST_STATUSSOURCEIMPL_H

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "ServiceTest.hh"

// Steps through a script of words across calls, counts acknowledgements, and can take itself out
// of its POA; the counters are atomic because an ORB may run requests on several threads.
class StatusSourceImpl : public virtual POA_ServiceTest::StatusSource {
 public:
  // An empty script answers 0.
  explicit StatusSourceImpl(std::vector<CORBA::ULong> script) : m_script(std::move(script)) {}

  CORBA::ULong nextStatus() override {
    if (m_script.empty()) {
      return 0;
    }
    std::size_t i = m_next.fetch_add(1);
    // The last word repeats once the script is used up: {7, 8} answers 7, 8, 8 and so on.
    return m_script[i < m_script.size() ? i : m_script.size() - 1];
  }
  void acknowledge(CORBA::ULong) override { ++m_acks; }
  CORBA::ULong acknowledgements() override { return m_acks.load(); }
  CORBA::Long serverPid() override { return static_cast<CORBA::Long>(::getpid()); }
  void retire() override {
    PortableServer::POA_var poa = _default_POA();
    PortableServer::ObjectId_var oid = poa->servant_to_id(this);
    // Deactivation turns away later requests; the retire call in progress still completes.
    poa->deactivate_object(oid.in());
  }

 private:
  std::vector<CORBA::ULong> m_script;
  std::atomic<std::size_t> m_next{0};
  std::atomic<CORBA::ULong> m_acks{0};
};

#endif
