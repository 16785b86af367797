// The factory functions a component's module registers with
// Manager::registerFactory: RTC::Create<T> makes a T, RTC::Delete<T> deletes
// a component through its base.
#ifndef RTM_FACTORY_H
#define RTM_FACTORY_H

#include <rtm/RTObject.h>

namespace RTC {

class Manager;

typedef RTObject_impl* (*RtcNewFunc)(Manager* manager);
typedef void (*RtcDeleteFunc)(RTObject_impl* rtc);

template <class T>
RTObject_impl* Create(Manager* manager) {
  return new T(manager);
}

// T is not used: the component is deleted through its virtual destructor.
template <class T>
void Delete(RTObject_impl* rtc) {
  delete rtc;
}

}  // namespace RTC

#endif
