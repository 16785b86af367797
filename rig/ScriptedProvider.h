// A provider of the result-status interface whose answers a scenario or a
// test scripts, served as a real CORBA object in the process of the
// component.
#ifndef RIG_SCRIPTEDPROVIDER_H
#define RIG_SCRIPTEDPROVIDER_H

#include "Creation3DResultStatus.hh"

#include <deque>
#include <functional>
#include <vector>

#include "ProviderTypes.h"

namespace rig {

// Each status query takes the next queued answer; with the queue empty it
// repeats the last answer taken (the word 0 before any). An answer may be to
// raise CORBA::TRANSIENT instead. The acknowledgement calls the listener the
// moment it arrives, then returns or raises CORBA::TRANSIENT as set.
class ScriptedProvider
    : public virtual POA_Creation3DObjResultStatusServ::Creation3DObjResultStatus {
 public:
  using AckListener = std::function<void(CORBA::ULong request)>;

  void queueAnswers(const std::vector<ProviderAnswer>& answers);
  void setAckRaises(bool raises);
  void setAckListener(AckListener listener);

  CORBA::ULong GetCreation3DObjResultStatus() override;
  void ReqCreation3DObjResultStatus(CORBA::ULong request) override;

 private:
  std::deque<ProviderAnswer> m_queue;
  ProviderAnswer m_last{false, 0};
  bool m_ackRaises = false;
  AckListener m_listener;
};

}  // namespace rig

#endif
