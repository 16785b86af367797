#include "rtc_3DQuorvexControl.h"

#include <coil/Properties.h>

namespace {

// Eleven key/value pairs, key first, ended by an empty string. The pointers
// are not const because coil::Properties takes a const char* array.
// clang-format off
const char* componentProfile[] = {
    // key               value
    "implementation_id", "rtc_3DQuorvexControl",
    "type_name",         "rtc_3DQuorvexControl",
    "description",       "3D images-quorvex control",
    "version",           "1.0",
    "vendor",            "Pellumo",
    "category",          "Image",
    "activity_type",     "PERIODIC",
    "kind",              "DataFlowComponent",
    "max_instance",      "1",
    "language",          "C++",
    "lang_type",         "compile",
    "",
};
// clang-format on
static_assert(sizeof(componentProfile) / sizeof(componentProfile[0]) == 23,
              "eleven pairs and the end mark");

RTC::RTObject_impl* createInstance(RTC::Manager* manager) {
  return new rtc_3DQuorvexControl(manager);
}

// The destructor is virtual through RTObject_impl.
void deleteInstance(RTC::RTObject_impl* rtc) { delete rtc; }

}  // namespace

// The length limit is the largest 32-bit signed value, so that only the
// table's empty string ends the reading.
extern "C" void rtc_3DQuorvexControlInit(RTC::Manager* manager) {
  coil::Properties profile(componentProfile, 2147483647);
  manager->registerFactory(profile, createInstance, deleteInstance);
}
