/*
 * Lets remote CORBA callers drive one local execution context by passing their calls to the
 * ExecutionContextBase it holds. A call that names a component first has its reference turned into
 * a local RTObject_impl pointer by the adapter. All such calls except add_component go through
 * participant(), which also demands that the component already belongs to this context.
 * Deactivation and reset hand on a bounded wait derived from the current rate.
 */
#include <algorithm>
#include <chrono>

#include <rtm/ExecutionContextBase.h>
#include <rtm/RTObject.h>

#include "corba/Adapter.h"
#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {

constexpr std::chrono::milliseconds ContextServant::kTransitionWaitLimit;

ContextServant::ContextServant(Adapter& adapter, ExecutionContextBase* ec, RTObject_impl* owner)
    : m_adapter(adapter), m_ec(ec), m_owner(owner) {}

// Null has two causes that callers cannot tell apart: the reference is no component of this
// process, or the component is not in this context.
RTObject_impl* ContextServant::participant(LightweightRTObject_ptr comp) {
  RTObject_impl* local = m_adapter.localComponent(comp);
  if (local == nullptr) {
    return nullptr;
  }
  std::vector<RTObject_impl*> comps = m_ec->getComponents();
  return std::find(comps.begin(), comps.end(), local) == comps.end() ? nullptr : local;
}

// As long as ten periods a thousand times over, the longest a peer's
// context polls for the transition, but bounded.
std::chrono::milliseconds ContextServant::transitionWait() {
  // At 1000 Hz this gives 10000 ms before the limit is applied. Above 1e7 Hz the result falls
  // below 1 and is raised to 1 ms, so the cast never truncates it to zero.
  double ms = 1e7 / m_ec->get_rate();
  return std::min(kTransitionWaitLimit,
                  std::chrono::milliseconds(static_cast<long long>(std::max(ms, 1.0))));
}

CORBA::Boolean ContextServant::is_running() { return m_ec->is_running(); }

ReturnCode_t ContextServant::start() { return m_ec->start(); }

ReturnCode_t ContextServant::stop() { return m_ec->stop(); }

CORBA::Double ContextServant::get_rate() { return m_ec->get_rate(); }

ReturnCode_t ContextServant::set_rate(CORBA::Double rate) { return m_ec->set_rate(rate); }

// Only a component of this process can be run by this context.
ReturnCode_t ContextServant::add_component(LightweightRTObject_ptr comp) {
  // participant() would not do here, since a component being added is not in the context's list
  // yet.
  RTObject_impl* local = m_adapter.localComponent(comp);
  return local == nullptr ? BAD_PARAMETER : m_ec->add_component(local);
}

ReturnCode_t ContextServant::remove_component(LightweightRTObject_ptr comp) {
  RTObject_impl* local = participant(comp);
  // The owner is refused with the same code as a stranger, so a remote caller cannot take it out
  // of its own context.
  if (local == nullptr || local == m_owner) {
    return BAD_PARAMETER;
  }
  return m_ec->remove_component(local);
}

ReturnCode_t ContextServant::activate_component(LightweightRTObject_ptr comp) {
  RTObject_impl* local = participant(comp);
  return local == nullptr ? BAD_PARAMETER : m_ec->activate_component(local);
}

ReturnCode_t ContextServant::deactivate_component(LightweightRTObject_ptr comp) {
  RTObject_impl* local = participant(comp);
  return local == nullptr ? BAD_PARAMETER : m_ec->deactivate_component(local, transitionWait());
}

ReturnCode_t ContextServant::reset_component(LightweightRTObject_ptr comp) {
  RTObject_impl* local = participant(comp);
  return local == nullptr ? BAD_PARAMETER : m_ec->reset_component(local, transitionWait());
}

LifeCycleState ContextServant::get_component_state(LightweightRTObject_ptr comp) {
  RTObject_impl* local = participant(comp);
  // The return type has no error value, so an unknown component reads as CREATED_STATE.
  return local == nullptr ? CREATED_STATE : m_ec->get_component_state(local);
}

// Every kind reports itself periodic, as the contexts of OpenRTM-aist 1.1 do.
ExecutionKind ContextServant::get_kind() { return PERIODIC; }

ExecutionContextProfile* ContextServant::get_profile() {
  ExecutionContextProfile_var profile = new ExecutionContextProfile;
  profile->kind = PERIODIC;
  profile->rate = m_ec->get_rate();
  profile->owner = m_owner->getObjRef();
  for (RTObject_impl* comp : m_ec->getComponents()) {
    // The owner has its own field in the profile and is not repeated as a participant.
    if (comp == m_owner) {
      continue;
    }
    RTObject_var ref = comp->getObjRef();
    // The sequence grows only for a usable reference, so it holds no nil entries. _retn() hands
    // the reference to the sequence element, which releases it later.
    if (!CORBA::is_nil(ref.in())) {
      CORBA::ULong n = profile->participants.length();
      profile->participants.length(n + 1);
      profile->participants[n] = ref._retn();
    }
  }
  return profile._retn();
}

void ContextServant::tick() { m_ec->tick(); }

}  // namespace corba
}  // namespace detail
}  // namespace RTC
