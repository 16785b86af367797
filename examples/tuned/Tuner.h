// Tuner: a component with configuration parameters of several kinds (a
// number, a count, a text, a flag and a list of weights) and three sets; it
// prints the values its variables hold when it is activated and whenever
// they change while it runs.
#ifndef TUNER_H
#define TUNER_H

#include <string>
#include <vector>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include "VectorConvert.h"

class Tuner : public RTC::DataFlowComponentBase {
 public:
  Tuner(RTC::Manager* manager);
  ~Tuner();

  virtual RTC::ReturnCode_t onInitialize();
  virtual RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id);
  virtual RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id);

 protected:
  double m_gain;
  int m_count;
  std::string m_label;
  bool m_enabled;
  std::vector<double> m_weights;

 private:
  std::string values() const;
  std::string m_printed;
};

extern "C" {
DLL_EXPORT void TunerInit(RTC::Manager* manager);
}

#endif
