#include "rtc_3DQuorvexControl.h"

#include <iostream>

// Every exception of the probe and the query (above all ORB system exceptions
// from an unreachable provider) ends here: a missing answer only counts
// towards the wait's time-out.
CORBA::ULong rtc_3DQuorvexControl::getResultStatus() {
  try {
    if (CORBA::is_nil(m_Creation3DObjResultStatus._ptr())) {
      std::cout << "[nil] object reference is not assigned." << std::endl;
      return NO_ANSWER;
    }
    if (m_Creation3DObjResultStatus->_non_existent()) {
      std::cout << "[inactive] provider is inactive." << std::endl;
      return NO_ANSWER;
    }
    std::cout << "[active] provider is active." << std::endl;
    return m_Creation3DObjResultStatus->GetCreation3DObjResultStatus();
  } catch (...) {
    std::cout << "Unknown exception." << std::endl;
    return NO_ANSWER;
  }
}
