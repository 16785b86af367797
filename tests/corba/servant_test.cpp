// A component is its own CORBA servant: code calling the RTC operations on
// the component itself gets what a tool gets through its reference, which
// designates that very object; a component that is no object answers
// without objects.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>
#include <rtm/idl/BasicDataTypeSkel.h>

namespace {

// Asks itself, in onInitialize, for what tools ask it.
class SelfAsking : public RTC::DataFlowComponentBase {
 public:
  // Members are initialised in declaration order, so each data variable exists before the port
  // bound to it.
  explicit SelfAsking(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_outOut("out", m_out), m_inIn("in", m_in) {}

  // Both ports are added before the calls, so the lists have something to show. The answers go
  // into public fields, and the test asserts on them once createComponent has returned.
  RTC::ReturnCode_t onInitialize() override {
    addOutPort("out", m_outOut);
    addInPort("in", m_inIn);
    // The caller owns the returned sequence; the _var frees it when the method ends, so only its
    // length is kept.
    RTC::ExecutionContextList_var owned = get_owned_contexts();
    ownedContexts = owned->length();
    RTC::PortServiceList_var ports = get_ports();
    portCount = ports->length();
    RTC::ComponentProfile_var profile = get_component_profile();
    profileName = static_cast<const char*>(profile->instance_name);
    RTC::RTObject_var mine = _this();
    RTC::RTObject_var published = getObjRef();
    sameAsPublished = mine->_is_equivalent(published.in());
    return RTC::RTC_OK;
  }

  CORBA::ULong ownedContexts = 0;
  CORBA::ULong portCount = 0;
  std::string profileName;
  bool sameAsPublished = false;

 private:
  RTC::TimedLong m_out;
  RTC::OutPort<RTC::TimedLong> m_outOut;
  RTC::TimedLong m_in;
  RTC::InPort<RTC::TimedLong> m_inIn;
};

// Keys and values alternate. The implementation_id is the name createSelfAsking later passes to
// createComponent.
const char* kSelfAskingSpec[] = {"implementation_id", "SelfAsking", "type_name", "SelfAsking",
                                 "description", "asks itself", "version", "1.0.0",
                                 "vendor", "tests", "category", "Test", ""};

SelfAsking* createSelfAsking() {
  RTC::Manager& manager = RTC::Manager::instance();
  coil::Properties profile(kSelfAskingSpec);
  manager.registerFactory(
      profile, [](RTC::Manager* m) -> RTC::RTObject_impl* { return new SelfAsking(m); },
      [](RTC::RTObject_impl* c) { delete c; });
  // The factory above makes a SelfAsking, which makes the downcast valid; a null result stays null
  // and is caught by the caller's ASSERT_NE.
  return static_cast<SelfAsking*>(manager.createComponent("SelfAsking"));
}

TEST(ComponentServant, TheComponentAnswersItsOwnCallsAsItsObjectDoes) {
  SelfAsking* comp = createSelfAsking();
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(comp->ownedContexts, 1u) << "in onInitialize";
  EXPECT_EQ(comp->portCount, 2u);
  EXPECT_EQ(comp->profileName, comp->getInstanceName());
  EXPECT_TRUE(comp->sameAsPublished);

  // As a stand-alone main prints a component: its profile and ports.
  RTC::RTObject_impl* base = comp;
  RTC::ComponentProfile_var profile = base->get_component_profile();
  RTC::PortServiceList_var ports = base->get_ports();
  ASSERT_EQ(ports->length(), 2u);
  ASSERT_EQ(profile->port_profiles.length(), 2u);
  // Both lists must give the ports in the same order, since they are compared index by index.
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var port = ports[i]->get_port_profile();
    EXPECT_STREQ(port->name, profile->port_profiles[i].name);
  }
  // Index 0 is the output because onInitialize adds it first; its name is the instance name
  // followed by ".out".
  EXPECT_STREQ(profile->port_profiles[0].name, (std::string(comp->getInstanceName()) + ".out").c_str());

  // The reference a tool holds designates the component itself.
  PortableServer::POA_var poa = comp->_default_POA();
  // This goes from servant to reference; the block below goes the other way, from the published
  // reference back to the servant.
  CORBA::Object_var found = poa->servant_to_reference(comp);
  RTC::RTObject_var rtobj = RTC::RTObject::_narrow(found.in());
  RTC::RTObject_var published = comp->getObjRef();
  ASSERT_FALSE(CORBA::is_nil(rtobj.in()));
  EXPECT_TRUE(rtobj->_is_equivalent(published.in()));
  {
    // The _var drops the servant reference it was given at the end of this block, well before
    // exit() has the component deleted.
    PortableServer::ServantBase_var servant = poa->reference_to_servant(published.in());
    EXPECT_EQ(dynamic_cast<RTC::RTObject_impl*>(servant.in()), comp);
  }
  CORBA::String_var id = published->get_sdo_id();
  EXPECT_STREQ(id.in(), comp->getInstanceName());

  // As a configuration sample starts itself: active without any tool.
  RTC::ExecutionContextList_var ecs = rtobj->get_owned_contexts();
  ASSERT_EQ(ecs->length(), 1u);
  EXPECT_EQ(ecs[0]->activate_component(rtobj.in()), RTC::RTC_OK);
  // One cycle is driven by hand on the only owned context, and the active state is checked after
  // it.
  comp->getExecutionContextBase(0)->tick();
  EXPECT_EQ(ecs[0]->get_component_state(rtobj.in()), RTC::ACTIVE_STATE);
  EXPECT_TRUE(comp->is_alive(ecs[0]));

  // exit on itself: the manager deletes it.
  const std::string name = comp->getInstanceName();
  // The name was copied beforehand because comp may be deleted from here on and must not be used
  // again.
  EXPECT_EQ(comp->exit(), RTC::RTC_OK);
  bool gone = false;
  // Deletion may finish after exit() returns, so the lookup is polled for up to 500 x 10 ms, about
  // 5 s, ending early once the name is gone.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = RTC::Manager::instance().getComponent(name.c_str()) == nullptr;
    if (!gone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_TRUE(gone);
}

TEST(ComponentServant, AComponentThatIsNoObjectAnswersWithoutObjects) {
  // With no manager and no factory, onInitialize does not run and no port is added. The sequences
  // and the profile must still come back as real, empty values, since they are dereferenced below.
  SelfAsking comp(nullptr);
  RTC::ExecutionContextList_var owned = comp.get_owned_contexts();
  EXPECT_EQ(owned->length(), 0u);
  RTC::PortServiceList_var ports = comp.get_ports();
  EXPECT_EQ(ports->length(), 0u);
  RTC::ComponentProfile_var profile = comp.get_component_profile();
  EXPECT_EQ(profile->port_profiles.length(), 0u);
  SDOPackage::Configuration_var config = comp.get_configuration();
  EXPECT_TRUE(CORBA::is_nil(config.in()));
  // Unlike the managed component above, this one refuses to exit.
  EXPECT_EQ(comp.exit(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(comp.attach_context(RTC::ExecutionContext::_nil()), -1);
  EXPECT_EQ(comp.on_execute(0), RTC::RTC_OK);
}

}  // namespace
