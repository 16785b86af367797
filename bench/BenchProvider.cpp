/*
 * Answers status queries from a small state machine under one mutex: an acknowledgement picks the
 * next job and clears m_reportedRunning, which the first query after it sets again.
 */
#include "BenchProvider.h"

namespace {

constexpr CORBA::ULong kCodeRunning = 1;
constexpr CORBA::ULong kCodeCompleted = 2;
// Job numbers stay in 1..kLastJob, clear of the word that reads as no answer.
constexpr CORBA::ULong kLastJob = 0xFF00;

// The code fills the high 16 bits and the job the low 16: code 2 with job 5 gives 0x00020005.
CORBA::ULong statusWord(CORBA::ULong code, CORBA::ULong job) {
  return (code << 16) | job;
}

}  // namespace

void BenchProvider::ReqCreation3DObjResultStatus(CORBA::ULong) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_job = m_job == kLastJob ? 1 : m_job + 1;
  m_reportedRunning = false;
}

CORBA::ULong BenchProvider::GetCreation3DObjResultStatus() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_script == Script::kRunning) {
    return statusWord(kCodeRunning, 1);
  }
  if (!m_reportedRunning) {
    m_reportedRunning = true;
    return statusWord(kCodeRunning, m_job);
  }
  return statusWord(kCodeCompleted, m_job);
}
