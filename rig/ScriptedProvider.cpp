/*
 * Plays a script of status answers to the component and reports its acknowledgements to a
 * listener.
 */
#include "ScriptedProvider.h"

#include <utility>

namespace rig {

void ScriptedProvider::queueAnswers(const std::vector<ProviderAnswer>& answers) {
  m_queue.insert(m_queue.end(), answers.begin(), answers.end());
}

void ScriptedProvider::setAckRaises(bool raises) { m_ackRaises = raises; }

void ScriptedProvider::setAckListener(AckListener listener) {
  m_listener = std::move(listener);
}

CORBA::ULong ScriptedProvider::GetCreation3DObjResultStatus() {
  if (!m_queue.empty()) {
    m_last = m_queue.front();
    m_queue.pop_front();
  }
  // A raising answer stays in m_last, so with the queue empty later queries raise too.
  if (m_last.raises) {
    throw CORBA::TRANSIENT(0, CORBA::COMPLETED_NO);
  }
  return m_last.word;
}

void ScriptedProvider::ReqCreation3DObjResultStatus(CORBA::ULong request) {
  if (m_listener) {
    m_listener(request);
  }
  // The listener has already run, so it also sees a request that fails.
  if (m_ackRaises) {
    throw CORBA::TRANSIENT(0, CORBA::COMPLETED_NO);
  }
}

}  // namespace rig
