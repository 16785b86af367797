// Compiled as C++14: the framework first, then the data types.
#include <coil/Properties.h>
#include <rtm/ConnectorBase.h>
#include <rtm/ConnectorListener.h>
#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/CORBA_SeqUtil.h>
#include <rtm/CorbaNaming.h>
#include <rtm/RtcBase.h>
#include <rtm/RtcInPort.h>
#include <rtm/RtcManager.h>
#include <rtm/RtcOutPort.h>
#include <coil/Async.h>
#include <coil/stringutil.h>

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#if __cplusplus != 201402L
#error "this file checks the headers as C++14"
#endif

// Using the ports with a nested type makes the compiler instantiate their templates, although the
// type's header came after the framework's. The && chain writes only once connected and reads only
// after a successful write. Both ports share one variable, so the value read lands where it was
// sent from.
bool headerCheckFrameworkFirst() {
  RTC::MultiCameraImages images;
  RTC::OutPort<RTC::MultiCameraImages> out("out", images);
  RTC::InPort<RTC::MultiCameraImages> in("in", images);
  return RTC::connectPorts(out, in) && out.write() && in.read();
}
