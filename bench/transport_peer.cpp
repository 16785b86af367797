// The other process of the transport benchmarks: a manager (configuration
// from the command line) with one component, Sink0, whose InPort "in" takes
// RTC::MultiCameraImages (so does "in2"), and a bare OpenRTM::InPortCdr servant that only
// answers PORT_OK: the plain two-way call the data connection is compared
// with. Writes "<IOR of Sink0> <IOR of the bare servant>", then answers
// each line of its input with the number of heap allocations it has made
// (every thread), until its input closes.
#include <iostream>
#include <string>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "HeapCounter.h"

namespace {

class Sink : public RTC::DataFlowComponentBase {
 public:
  explicit Sink(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_inIn("in", m_in), m_in2In("in2", m_in2) {}
  RTC::ReturnCode_t onInitialize() override {
    addInPort("in", m_inIn);
    addInPort("in2", m_in2In);
    return RTC::RTC_OK;
  }

 private:
  RTC::MultiCameraImages m_in;
  RTC::InPort<RTC::MultiCameraImages> m_inIn;
  RTC::MultiCameraImages m_in2;
  RTC::InPort<RTC::MultiCameraImages> m_in2In;
};

class BarePut : public virtual POA_OpenRTM::InPortCdr {
 public:
  OpenRTM::PortStatus put(const OpenRTM::CdrData&) override { return OpenRTM::PORT_OK; }
};

const char* kSinkProfile[] = {"implementation_id", "Sink", "type_name", "Sink", "description",
                              "sink", "version", "1.0", "vendor", "bench", "category", "Bench",
                              ""};

}  // namespace

int main(int argc, char** argv) {
  RTC::Manager* manager = RTC::Manager::init(argc, argv);
  if (!manager->activateManager()) {
    return 1;
  }
  coil::Properties profile(kSinkProfile);
  manager->registerFactory(
      profile,
      [](RTC::Manager* m) -> RTC::RTObject_impl* { return new Sink(m); },
      [](RTC::RTObject_impl* c) { delete c; });
  RTC::RTObject_impl* sink = manager->createComponent("Sink");
  if (sink == nullptr) {
    return 1;
  }
  manager->runManager(true);
  BarePut bare;
  PortableServer::POA_ptr poa = manager->getPOA();
  PortableServer::ObjectId_var oid = poa->activate_object(&bare);
  CORBA::Object_var bareRef = poa->id_to_reference(oid.in());
  RTC::RTObject_var sinkRef = sink->getObjRef();
  CORBA::ORB_ptr orb = manager->getORB();
  CORBA::String_var a = orb->object_to_string(sinkRef.in());
  CORBA::String_var b = orb->object_to_string(bareRef.in());
  std::cout << a.in() << " " << b.in() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << heapAllocations() << std::endl;
  }
  poa->deactivate_object(oid.in());
  manager->shutdown();
  return 0;
}
