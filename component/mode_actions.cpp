#include "rtc_3DQuorvexControl.h"

// The mode actions run after dispatch has stored the new mode, so they report
// it; none of them changes a state.

CORBA::UShort rtc_3DQuorvexControl::actNoStatusChange() {
  reportAction("No status change", m_uhwModeEvent, m_uhwModeState);
  return NO_CHANGE;
}

CORBA::UShort rtc_3DQuorvexControl::actChangeToCamera() {
  reportAction("Status change to camera", m_uhwModeEvent, m_uhwModeState);
  return NO_CHANGE;
}

CORBA::UShort rtc_3DQuorvexControl::actChangeToCapture() {
  reportAction("Status change to capture", m_uhwModeEvent, m_uhwModeState);
  return NO_CHANGE;
}

CORBA::UShort rtc_3DQuorvexControl::actChangeToCloud() {
  reportAction("Status change to cloud", m_uhwModeEvent, m_uhwModeState);
  return NO_CHANGE;
}

CORBA::UShort rtc_3DQuorvexControl::actChangeToStoredData() {
  reportAction("Status change to stored data", m_uhwModeEvent, m_uhwModeState);
  return NO_CHANGE;
}

// Enabling starts nothing by itself: the next new set on the current mode's
// input does.
CORBA::UShort rtc_3DQuorvexControl::actCreateEnable() {
  m_uhwCreateEnable = 1;
  reportAction("3D images creation enable", m_uhwModeEvent, m_uhwModeState);
  return NO_CHANGE;
}

// Disabling does not end a wait in progress.
CORBA::UShort rtc_3DQuorvexControl::actCreateDisable() {
  m_uhwCreateEnable = 0;
  reportAction("3D images creation disable", m_uhwModeEvent, m_uhwModeState);
  return NO_CHANGE;
}
