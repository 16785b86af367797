/*
 * Guards one job's state with one mutex, so a query reads code and job number from the same
 * moment.
 */
#include "StatusBoard.h"

namespace demo {

// Before C++17 a static constexpr member needs this definition once it is odr-used, such as bound
// to a reference.
constexpr std::uint16_t StatusBoard::kQueued;
constexpr std::uint16_t StatusBoard::kWorking;
constexpr std::uint16_t StatusBoard::kCompleted;
constexpr std::uint16_t StatusBoard::kFailed;
constexpr std::uint16_t StatusBoard::kLastJob;

std::uint16_t StatusBoard::startJob() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_finished) {
    return 0;
  }
  m_job = m_job >= kLastJob ? 1 : m_job + 1;
  m_code = kQueued;
  m_finished = false;
  m_progressSeen = false;
  return m_job;
}

bool StatusBoard::markWorking() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Before the first job m_code already equals kQueued, so m_finished alone refuses the call then.
  if (m_finished || m_code != kQueued) {
    return false;
  }
  m_code = kWorking;
  return true;
}

bool StatusBoard::finish(bool completed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_finished) {
    return false;
  }
  m_code = completed ? kCompleted : kFailed;
  m_finished = true;
  return true;
}

std::uint32_t StatusBoard::query() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // If job 7 completes before any query, the first answers 0x00010007 and the next 0x00020007.
  if (!m_progressSeen) {
    m_progressSeen = true;
    if (m_finished) {
      return word(kWorking, m_job);
    }
  }
  return word(m_code, m_job);
}

bool StatusBoard::busy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_finished;
}

std::uint16_t StatusBoard::job() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_job;
}

}  // namespace demo
