// Compiled as C++14: the data types first, then the framework, as a
// component built against OpenRTM-aist includes them.
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/OpenRTMSkel.h>
#include <rtm/idl/RTCSkel.h>
#include <rtm/idl/SDOPackageSkel.h>

#include <coil/Async.h>
#include <coil/Properties.h>
#include <coil/Time.h>
#include <coil/TimeValue.h>
#include <coil/stringutil.h>
#include <rtm/CORBA_SeqUtil.h>
#include <rtm/ConnectorBase.h>
#include <rtm/ConnectorListener.h>
#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaNaming.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>
#include <rtm/PeriodicExecutionContext.h>
#include <rtm/PortCallback.h>
#include <rtm/NVUtil.h>
#include <rtm/PortBase.h>
#include <rtm/RTC.h>
#include <rtm/RTObject.h>
#include <rtm/RtcBase.h>
#include <rtm/RtcInPort.h>
#include <rtm/RtcManager.h>
#include <rtm/RtcOutPort.h>

#if __cplusplus != 201402L
#error "this file checks the headers as C++14"
#endif

namespace {

// Instantiates the port templates for every data type.
class HeaderCheck : public RTC::DataFlowComponentBase {
 public:
  // The input and output port of each pair are bound to the same variable, so what read() fills is
  // what write() sends, with no copying step in between.
  explicit HeaderCheck(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager),
        m_textIn("text_in", m_text),
        m_textOut("text_out", m_text),
        m_imagesIn("images_in", m_images),
        m_imagesOut("images_out", m_images) {}

  // Forwards at most one value of each type per cycle. The && keeps read() from being called when
  // nothing is new, and write() runs only after a successful read, so an old value is not sent
  // twice. The two pairs do not depend on each other.
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    if (m_textIn.isNew() && m_textIn.read()) {
      m_textOut.write();
    }
    if (m_imagesIn.isNew() && m_imagesIn.read()) {
      m_imagesOut.write();
    }
    return RTC::RTC_OK;
  }

 private:
  // Each variable is declared ahead of the ports bound to it, so that it is constructed before
  // them and outlives them.
  RTC::TimedString m_text;
  RTC::InPort<RTC::TimedString> m_textIn;
  RTC::OutPort<RTC::TimedString> m_textOut;
  RTC::MultiCameraImages m_images;
  RTC::InPort<RTC::MultiCameraImages> m_imagesIn;
  RTC::OutPort<RTC::MultiCameraImages> m_imagesOut;
};

}  // namespace

// Returns the component as its framework base, which also requires the class to be concrete. It is
// made with new, and the caller has to delete it.
RTC::RTObject_impl* headerCheckTypesFirst(RTC::Manager* manager) {
  return new HeaderCheck(manager);
}
