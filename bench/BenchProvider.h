// A provider of the result-status interface with a fixed behaviour, served
// in the benchmark's own process or in a provider process of its own.
#ifndef QUORVEX_BENCH_BENCHPROVIDER_H
#define QUORVEX_BENCH_BENCHPROVIDER_H

#include <mutex>

#include "Creation3DResultStatus.hh"

// kRunning answers "job 1 is running" (code 1) to every query, so every poll
// of a waiting component is a poll without event. kCompleting answers
// "running" for its current job once, then "completed" (code 2) until it is
// acknowledged, which moves it to the next job number: a request is judged
// complete on its second poll.
class BenchProvider
    : public virtual POA_Creation3DObjResultStatusServ::Creation3DObjResultStatus {
 public:
  enum class Script { kRunning, kCompleting };

  explicit BenchProvider(Script script) : m_script(script) {}

  void ReqCreation3DObjResultStatus(CORBA::ULong request) override;
  CORBA::ULong GetCreation3DObjResultStatus() override;

 private:
  const Script m_script;
  std::mutex m_mutex;
  CORBA::ULong m_job = 1;
  bool m_reportedRunning = false;
};

#endif
