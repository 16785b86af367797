/*
 * Reports the configuration as the component's own variables hold it. onInitialize binds each
 * variable to a parameter name, so the middleware can write the active set's values into it;
 * values() turns them all into one line of text, and m_printed keeps the line printed last.
 * Activation prints unconditionally, while a cycle prints only when the line has changed.
 */
#include "Tuner.h"

#include <sstream>

// The parameters' default set; tuner.conf adds the sets "fast" and "slow".
static const char* tuner_spec[] = {
    "implementation_id",    "Tuner",
    "type_name",            "Tuner",
    "description",          "Prints its configuration parameters",
    "version",              "1.0.0",
    "vendor",               "rtc_3DQuorvexControl examples",
    "category",             "example",
    "activity_type",        "PERIODIC",
    "kind",                 "DataFlowComponent",
    "max_instance",         "1",
    "language",             "C++",
    "lang_type",            "compile",
    "conf.default.gain",    "1.0",
    "conf.default.count",   "3",
    "conf.default.label",   "left",
    "conf.default.enabled", "1",
    "conf.default.weights", "0.5,0.5",
    ""};

Tuner::Tuner(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), m_gain(0), m_count(0), m_enabled(false) {}

Tuner::~Tuner() {}

RTC::ReturnCode_t Tuner::onInitialize() {
  bindParameter("gain", m_gain, "1.0");
  bindParameter("count", m_count, "3");
  bindParameter("label", m_label, "left");
  bindParameter("enabled", m_enabled, "1");
  // Converted by the operator>> of VectorConvert.h: "0.5,0.5" becomes two elements.
  bindParameter("weights", m_weights, "0.5,0.5");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Tuner::onActivated(RTC::UniqueId /*ec_id*/) {
  m_printed = values();
  std::cout << "Tuner: activated with " << m_printed << " (set " << m_configsets.getActiveId()
            << ")" << std::endl;
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Tuner::onExecute(RTC::UniqueId /*ec_id*/) {
  std::string now = values();
  // Compares text, not values: at the stream's default six digits a gain going from 1 to 1.0000001
  // prints the same and is not reported, nor is a change to a set with equal values.
  if (now != m_printed) {
    m_printed = now;
    std::cout << "Tuner: now " << m_printed << " (set " << m_configsets.getActiveId() << ")"
              << std::endl;
  }
  return RTC::RTC_OK;
}

// The default set gives "gain 1 count 3 label 'left' enabled 1 weights 0.5,0.5".
std::string Tuner::values() const {
  std::ostringstream out;
  out << "gain " << m_gain << " count " << m_count << " label '" << m_label << "' enabled "
      << m_enabled << " weights";
  for (size_t i = 0; i < m_weights.size(); ++i) {
    out << (i == 0 ? " " : ",") << m_weights[i];
  }
  return out.str();
}

extern "C" {

void TunerInit(RTC::Manager* manager) {
  coil::Properties profile(tuner_spec);
  manager->registerFactory(profile, RTC::Create<Tuner>, RTC::Delete<Tuner>);
}
}
