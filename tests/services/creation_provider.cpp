// A 3D-creation provider in a process of its own, for the control
// component's tests against a real peer.
//
//   test_creation_provider [--ior FILE] [--bind NAME] [--jobs N] [ORB options]
//
// Publishes the object (its IOR written to FILE, and/or bound as NAME in the
// naming service given by -ORBInitRef NameService=...), then writes "ready"
// on standard output and serves until it is killed. Each job answers busy
// (code 1) to its first status query and completed (code 2) to the later
// ones; the acknowledgement starts the next job. With --jobs N only N jobs complete; the others stay busy.
#include <atomic>
#include <memory>
#include <string>

#include <omniORB4/CORBA.h>

#include "Creation3DResultStatus.hh"
#include "ProviderProcess.h"

namespace {

class Provider : public virtual POA_Creation3DObjResultStatusServ::Creation3DObjResultStatus {
 public:
  explicit Provider(CORBA::ULong jobs) : m_jobs(jobs) {}

  void ReqCreation3DObjResultStatus(CORBA::ULong) override {
    ++m_job;
    m_asked = false;
  }

  CORBA::ULong GetCreation3DObjResultStatus() override {
    const bool done = m_job.load() <= m_jobs && m_asked.exchange(true);
    return (done ? 2u << 16 : 1u << 16) | (m_job.load() & 0xFFFFu);
  }

 private:
  const CORBA::ULong m_jobs;
  std::atomic<CORBA::ULong> m_job{1};
  std::atomic<bool> m_asked{false};
};

}  // namespace

int main(int argc, char** argv) {
  ProviderOptions options = readProviderOptions(argc, argv, "--jobs");
  const CORBA::ULong jobs =
      options.own.empty() ? 0xFFFFu : static_cast<CORBA::ULong>(std::stoul(options.own));
  return serveProvider(options, [jobs] { return std::make_unique<Provider>(jobs); });
}
