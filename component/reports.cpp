// The lines each action writes, shared by the mode, image and result
// actions.
#include "rtc_3DQuorvexControl.h"

#include <iostream>

void rtc_3DQuorvexControl::reportAction(const char* headline,
                                        CORBA::UShort event,
                                        CORBA::UShort state) const {
  std::cout << headline << std::endl;
  std::cout << "InEvent:" << static_cast<unsigned>(event) << std::endl;
  std::cout << "Mode:" << static_cast<unsigned>(state) << std::endl;
}

void rtc_3DQuorvexControl::reportResult(CORBA::UShort result) const {
  std::cout << "auhwRetCode:" << static_cast<unsigned>(result) << std::endl;
}
