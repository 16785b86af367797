// Components, their execution contexts and their ports as CORBA objects,
// driven through their references alone, as a tool in another process
// would (the calls go through the same servants).
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <rtm/idl/OpenRTMSkel.h>

#include "LoopbackManager.h"
#include "Node.h"

namespace {

// Registered while statics are initialised, before main runs, since gtest sets its environments up
// ahead of the first test. The pointer is never used again: gtest owns the environment and deletes
// it. The callback hands the manager to NodeInit, and NodeRef later asks that same manager for a
// component by the name "Node".
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new LoopbackManager("corba_tests", [](RTC::Manager& mgr) { NodeInit(&mgr); }));

// A fresh node for each test, deleted afterwards.
struct NodeRef {
  // The steps build on each other: the node yields its reference, and the reference yields the
  // context. The static_cast checks nothing, so the name "Node" must stand for a component that
  // really is a Node.
  NodeRef() {
    node = static_cast<Node*>(RTC::Manager::instance().createComponent("Node"));
    ref = node->getObjRef();
    RTC::ExecutionContextList_var owned = ref->get_owned_contexts();
    // _narrow returns a reference of its own, which ec takes over, so it stays valid when the list
    // is freed at the end of the constructor. A context of another type would narrow to nil.
    ec = OpenRTM::ExtTrigExecutionContextService::_narrow(owned[0]);
  }
  // The body runs before the members are destroyed, so ref and ec are still held while the
  // component is deleted and are released just afterwards.
  ~NodeRef() { RTC::Manager::instance().deleteComponent(node->getInstanceName()); }
  // Finds a port by its full name, "<instance>.<name>", because the instance name differs from
  // node to node. Gives nil when no port matches. The caller owns the reference returned and
  // should keep it in a _var.
  RTC::PortService_ptr port(const char* name) {
    RTC::PortServiceList_var ports = ref->get_ports();
    std::string wanted = std::string(node->getInstanceName()) + "." + name;
    for (CORBA::ULong i = 0; i < ports->length(); ++i) {
      RTC::PortProfile_var profile = ports[i]->get_port_profile();
      if (wanted == static_cast<const char*>(profile->name)) {
        // The list releases its elements when it goes out of scope, so the caller needs a
        // duplicate.
        return RTC::PortService::_duplicate(ports[i]);
      }
    }
    return RTC::PortService::_nil();
  }

  Node* node;
  RTC::RTObject_var ref;
  OpenRTM::ExtTrigExecutionContextService_var ec;
};

// The value of the first entry called name that holds a string; an entry of another type is passed
// over. "<absent>" keeps a missing entry apart from one with an empty value.
std::string property(const SDOPackage::NVList& list, const char* name) {
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    const char* value = nullptr;
    // The extracted pointer still belongs to the Any. Returning it as a std::string makes the copy
    // that outlives the list.
    if (std::string(list[i].name) == name && (list[i].value >>= value)) {
      return value;
    }
  }
  return "<absent>";
}

TEST(ComponentObject, AnswersAsAnOpenRtmDataFlowComponent) {
  NodeRef a;
  ASSERT_FALSE(CORBA::is_nil(a.ref.in()));
  for (const char* id : {"IDL:openrtm.aist.go.jp/OpenRTM/DataFlowComponent:1.0",
                         "IDL:omg.org/RTC/RTObject:1.0", "IDL:omg.org/RTC/LightweightRTObject:1.0",
                         "IDL:omg.org/RTC/DataFlowComponent:1.0",
                         "IDL:omg.org/RTC/ComponentAction:1.0",
                         "IDL:omg.org/RTC/DataFlowComponentAction:1.0",
                         "IDL:org.omg/SDOPackage/SDO:1.0",
                         "IDL:org.omg/SDOPackage/SDOSystemElement:1.0"}) {
    EXPECT_TRUE(a.ref->_is_a(id)) << id;
  }
  // The counterpart to the loop above: an object that said yes to every id would fail here.
  EXPECT_FALSE(a.ref->_is_a("IDL:omg.org/RTC/FsmParticipant:1.0"));

  RTC::ComponentProfile_var profile = a.ref->get_component_profile();
  EXPECT_STREQ(profile->instance_name, a.node->getInstanceName());
  EXPECT_STREQ(profile->type_name, "Node");
  EXPECT_STREQ(profile->description, "test node");
  EXPECT_STREQ(profile->version, "1.0.0");
  EXPECT_STREQ(profile->vendor, "tests");
  EXPECT_STREQ(profile->category, "Test");
  ASSERT_EQ(profile->port_profiles.length(), 3u);
  // A reference into the profile, valid as long as the _var above holds it. The indexes rely on
  // the order of the ports: out, in, svc.
  const RTC::PortProfile& out = profile->port_profiles[0];
  EXPECT_EQ(std::string(out.name), std::string(a.node->getInstanceName()) + ".out");
  EXPECT_EQ(property(out.properties, "port.port_type"), "DataOutPort");
  EXPECT_EQ(property(out.properties, "dataport.data_type"), "IDL:RTC/TimedString:1.0");
  EXPECT_EQ(property(out.properties, "dataport.subscription_type"), "flush,new,periodic");
  EXPECT_TRUE(out.owner->_is_equivalent(a.ref.in()));
  EXPECT_EQ(property(profile->port_profiles[1].properties, "port.port_type"), "DataInPort");
  EXPECT_EQ(property(profile->port_profiles[1].properties, "dataport.subscription_type"), "Any");
  const RTC::PortProfile& svc = profile->port_profiles[2];
  EXPECT_EQ(property(svc.properties, "port.port_type"), "CorbaPort");
  ASSERT_EQ(svc.interfaces.length(), 2u);
  EXPECT_STREQ(svc.interfaces[0].type_name, "StatusSource");
  EXPECT_EQ(svc.interfaces[0].polarity, RTC::PROVIDED);
  EXPECT_EQ(svc.interfaces[1].polarity, RTC::REQUIRED);

  // The SDO answers of a plain component.
  CORBA::String_var sdo_id = a.ref->get_sdo_id();
  EXPECT_STREQ(sdo_id.in(), a.node->getInstanceName());
  SDOPackage::OrganizationList_var orgs = a.ref->get_owned_organizations();
  EXPECT_EQ(orgs->length(), 0u);
  EXPECT_THROW(a.ref->get_monitoring(), SDOPackage::InterfaceNotImplemented);
  EXPECT_THROW(a.ref->get_service_profile("x"), SDOPackage::InternalError);
  SDOPackage::Configuration_var config = a.ref->get_configuration();
  SDOPackage::ConfigurationSet_var active = config->get_active_configuration_set();
  EXPECT_STREQ(active->id, "default");
  SDOPackage::ConfigurationSetList_var sets = config->get_configuration_sets();
  // The list of sets is empty even though the active set answers with the id "default".
  EXPECT_EQ(sets->length(), 0u);
}

TEST(ComponentObject, OwnsOneContextUnderHandleZero) {
  NodeRef a;
  NodeRef b;
  EXPECT_TRUE(a.ec->_is_a("IDL:omg.org/RTC/ExecutionContextService:1.0"));
  RTC::ExecutionContext_var zero = a.ref->get_context(0);
  EXPECT_TRUE(zero->_is_equivalent(a.ec.in()));
  RTC::ExecutionContext_var unknown = a.ref->get_context(5);
  // An unknown handle is answered with nil, not with an exception.
  EXPECT_TRUE(CORBA::is_nil(unknown.in()));
  EXPECT_EQ(a.ref->get_context_handle(a.ec.in()), 0);
  // -1 marks a context the component is not attached to; 0 cannot serve for that, being the handle
  // of its own context.
  EXPECT_EQ(a.ref->get_context_handle(b.ec.in()), -1);
  EXPECT_TRUE(a.ref->is_alive(a.ec.in()));
  EXPECT_FALSE(a.ref->is_alive(b.ec.in()));
  RTC::ExecutionContextList_var none = a.ref->get_participating_contexts();
  EXPECT_EQ(none->length(), 0u);
  // The C++ side hands out the same objects.
  RTC::ExecutionContext_var cxx = a.node->getExecutionContext(0);
  EXPECT_TRUE(cxx->_is_equivalent(a.ec.in()));

  // Added to b's context, a participates there under 1000.
  ASSERT_EQ(b.ec->add_component(a.ref.in()), RTC::RTC_OK);
  RTC::ExecutionContextList_var joined = a.ref->get_participating_contexts();
  ASSERT_EQ(joined->length(), 1u);
  EXPECT_EQ(a.ref->get_context_handle(b.ec.in()), 1000);
  RTC::ExecutionContextProfile_var profile = b.ec->get_profile();
  EXPECT_EQ(profile->kind, RTC::PERIODIC);
  EXPECT_TRUE(profile->owner->_is_equivalent(b.ref.in()));
  // Only a is listed: b, the owner, appears in the owner field and is not counted among the
  // participants.
  ASSERT_EQ(profile->participants.length(), 1u);
  EXPECT_TRUE(profile->participants[0]->_is_equivalent(a.ref.in()));
  EXPECT_EQ(b.ec->remove_component(a.ref.in()), RTC::RTC_OK);
  // The first removal has already taken a out, so the second names a component the context does
  // not know, which is refused just as nil is below.
  EXPECT_EQ(b.ec->remove_component(a.ref.in()), RTC::BAD_PARAMETER);
  EXPECT_EQ(b.ec->add_component(RTC::LightweightRTObject::_nil()), RTC::BAD_PARAMETER);
}

TEST(ContextObject, TransitionsFollowTheTicks) {
  NodeRef a;
  NodeRef other;
  // Activation is carried out by the next tick.
  EXPECT_EQ(a.ec->activate_component(a.ref.in()), RTC::RTC_OK);
  EXPECT_EQ(a.ec->get_component_state(a.ref.in()), RTC::INACTIVE_STATE);
  a.ec->tick();
  EXPECT_EQ(a.ec->get_component_state(a.ref.in()), RTC::ACTIVE_STATE);
  EXPECT_EQ(a.ec->activate_component(a.ref.in()), RTC::PRECONDITION_NOT_MET);
  a.ec->tick();
  // Two ticks have passed but the count is 1, as the first went into the activation.
  EXPECT_EQ(a.node->executions.load(), 1);

  // Deactivation returns once a tick, given from elsewhere, carried it out.
  std::future<RTC::ReturnCode_t> deactivated =
      std::async(std::launch::async, [&] { return a.ec->deactivate_component(a.ref.in()); });
  // With nobody ticking, the call has to be still blocked after 100 ms. The future is declared
  // after a, so its destructor waits for the call to end before a, which the lambda uses by
  // reference, is destroyed.
  EXPECT_EQ(deactivated.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Nothing here tells when the request has reached the context, so ticks are repeated until the
  // call returns, at most 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && deactivated.wait_for(std::chrono::milliseconds(10)) !=
                                 std::future_status::ready;
       ++i) {
    a.ec->tick();
  }
  ASSERT_EQ(deactivated.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(deactivated.get(), RTC::RTC_OK);
  EXPECT_EQ(a.ec->get_component_state(a.ref.in()), RTC::INACTIVE_STATE);

  // Refused at once, without a tick: the component is INACTIVE, while deactivation needs ACTIVE
  // and reset needs ERROR.
  EXPECT_EQ(a.ec->deactivate_component(a.ref.in()), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(a.ec->reset_component(a.ref.in()), RTC::PRECONDITION_NOT_MET);
  // A component that does not take part in this context.
  EXPECT_EQ(a.ec->activate_component(other.ref.in()), RTC::BAD_PARAMETER);
  EXPECT_EQ(a.ec->deactivate_component(other.ref.in()), RTC::BAD_PARAMETER);
  EXPECT_EQ(a.ec->reset_component(other.ref.in()), RTC::BAD_PARAMETER);
  // The state query has no return code to refuse with, so a component foreign to the context reads
  // as CREATED.
  EXPECT_EQ(a.ec->get_component_state(other.ref.in()), RTC::CREATED_STATE);

  EXPECT_EQ(a.ec->set_rate(0.0), RTC::BAD_PARAMETER);
  EXPECT_EQ(a.ec->set_rate(20.0), RTC::RTC_OK);
  EXPECT_DOUBLE_EQ(a.ec->get_rate(), 20.0);
  EXPECT_TRUE(a.ec->is_running());
  // The context is running already, without a start() from the test. start() and stop() are each
  // refused when they would change nothing.
  EXPECT_EQ(a.ec->start(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(a.ec->stop(), RTC::RTC_OK);
  EXPECT_FALSE(a.ec->is_running());
  EXPECT_EQ(a.ec->stop(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(a.ec->start(), RTC::RTC_OK);
}

RTC::ConnectorProfile profileFor(const char* name, RTC::PortService_ptr first,
                                 RTC::PortService_ptr second) {
  RTC::ConnectorProfile cp;
  cp.name = CORBA::string_dup(name);
  cp.connector_id = CORBA::string_dup("");
  cp.ports.length(2);
  // The sequence element takes over the reference assigned to it and releases it later, so it is
  // given a duplicate and the caller keeps its own.
  cp.ports[0] = RTC::PortService::_duplicate(first);
  cp.ports[1] = RTC::PortService::_duplicate(second);
  return cp;
}

// Sets name to value, replacing an entry of that name.
void addProperty(RTC::ConnectorProfile& cp, const char* name, const char* value) {
  // n ends at the matching entry or, when there is none, at the length. After addDataflow's three
  // entries, "dataport.subscription_type" stops at 2 and is overwritten, while
  // "dataport.serializer.cdr.endian" reaches 3 and grows the list to 4.
  CORBA::ULong n = 0;
  while (n < cp.properties.length() && std::string(cp.properties[n].name) != name) {
    ++n;
  }
  if (n == cp.properties.length()) {
    cp.properties.length(n + 1);
  }
  cp.properties[n].name = CORBA::string_dup(name);
  // Inserting a const char* copies the text into the Any, so value need not outlive the call.
  cp.properties[n].value <<= value;
}

// The settings of a connection that is accepted; the refusal cases below each change or add one
// property on top of them.
void addDataflow(RTC::ConnectorProfile& cp) {
  addProperty(cp, "dataport.interface_type", "corba_cdr");
  addProperty(cp, "dataport.dataflow_type", "push");
  addProperty(cp, "dataport.subscription_type", "flush");
}

TEST(PortObjects, ConnectCarriesDataAndServiceCallsAsAConfiguredConnectionDoes) {
  NodeRef a;
  NodeRef b;
  // The input listed first: the order of the ports does not matter.
  RTC::PortService_var in = b.port("in");
  RTC::PortService_var out = a.port("out");
  RTC::ConnectorProfile data = profileFor("out_in", in.in(), out.in());
  addDataflow(data);
  // connect() updates the profile passed in: the id and the byte orders checked next were written
  // by the call, as addDataflow sets neither.
  ASSERT_EQ(out->connect(data), RTC::RTC_OK);
  EXPECT_EQ(std::string(data.connector_id).size(), 36u);
  EXPECT_EQ(property(data.properties, "dataport.serializer.cdr.endian"), "little,big");
  RTC::ConnectorProfileList_var at_in = in->get_connector_profiles();
  ASSERT_EQ(at_in->length(), 1u);
  EXPECT_STREQ(at_in[0].connector_id, data.connector_id);

  a.node->m_out.data = CORBA::string_dup("play");
  EXPECT_TRUE(a.node->m_outOut.write());
  // No context was ticked between write() and this check: with the "flush" subscription the value
  // has arrived by the time write() returns.
  ASSERT_TRUE(b.node->m_inIn.isNew());
  b.node->m_inIn.read();
  EXPECT_STREQ(b.node->m_in.data, "play");

  // Service ports: each consumer is bound to the other's provider, which
  // answers while its owner is ACTIVE.
  RTC::PortService_var svc_a = a.port("svc");
  RTC::PortService_var svc_b = b.port("svc");
  RTC::ConnectorProfile service = profileFor("svc", svc_a.in(), svc_b.in());
  ASSERT_EQ(svc_a->connect(service), RTC::RTC_OK);
  std::string key = std::string("port.StatusSource.status");
  // The provider travels in the connector's properties as a stringified object reference,
  // recognised by its "IOR:" prefix.
  EXPECT_EQ(property(service.properties, key.c_str()).compare(0, 4, "IOR:"), 0);
  ASSERT_FALSE(CORBA::is_nil(a.node->m_consumer._ptr()));
  b.ec->activate_component(b.ref.in());
  // Only b is activated. The call below goes from a's consumer to b's provider, and a stays
  // INACTIVE throughout.
  b.ec->tick();
  EXPECT_EQ(a.node->m_consumer->nextStatus(), 7u);

  // Disconnecting from either end undoes both.
  EXPECT_EQ(in->disconnect(data.connector_id), RTC::RTC_OK);
  RTC::ConnectorProfileList_var left = out->get_connector_profiles();
  EXPECT_EQ(left->length(), 0u);
  // With its only connector gone, write() reports failure.
  EXPECT_FALSE(a.node->m_outOut.write());
  EXPECT_EQ(svc_b->disconnect_all(), RTC::RTC_OK);
  EXPECT_TRUE(CORBA::is_nil(a.node->m_consumer._ptr()));
  // The id was valid until the disconnect above; a port that no longer holds it answers
  // BAD_PARAMETER.
  EXPECT_EQ(in->disconnect(data.connector_id), RTC::BAD_PARAMETER);
}

TEST(PortObjects, RefusedConnectionsLeaveNoConnector) {
  // One refusal: what labels it in failure messages, key and value are the property put over the
  // accepted settings, and expected is the code connect() must return.
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    RTC::ReturnCode_t expected;
  };
  // clang-format off
  const Case cases[] = {
      {"no dataflow type",       "dataport.dataflow_type",          "",              RTC::BAD_PARAMETER},
      {"another transport",      "dataport.interface_type",         "data_service",  RTC::BAD_PARAMETER},
      {"unknown byte order",     "dataport.serializer.cdr.endian",  "middle",        RTC::UNSUPPORTED},
      {"big-endian only",        "dataport.serializer.cdr.endian",  "big",           RTC::UNSUPPORTED},
      {"unknown subscription",   "dataport.subscription_type",      "sometimes",     RTC::RTC_ERROR},
  };
  // clang-format on
  NodeRef a;
  NodeRef b;
  RTC::PortService_var out = a.port("out");
  RTC::PortService_var in = b.port("in");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RTC::ConnectorProfile cp = profileFor("refused", out.in(), in.in());
    addDataflow(cp);
    // Has to come after addDataflow. The other way round, "sometimes" would be replaced by "flush"
    // again and the connection would be accepted.
    addProperty(cp, c.key, c.value);
    EXPECT_EQ(out->connect(cp), c.expected);
    RTC::ConnectorProfileList_var at_out = out->get_connector_profiles();
    RTC::ConnectorProfileList_var at_in = in->get_connector_profiles();
    // Both ends are counted, so a connector left behind at either port shows. It also means the
    // next case starts from unconnected ports.
    EXPECT_EQ(at_out->length() + at_in->length(), 0u);
    EXPECT_FALSE(a.node->m_outOut.write());
  }
  // A second connector under an id the port holds already.
  RTC::ConnectorProfile first = profileFor("first", out.in(), in.in());
  addDataflow(first);
  ASSERT_EQ(out->connect(first), RTC::RTC_OK);
  RTC::ConnectorProfile again = profileFor("again", out.in(), in.in());
  // first carries the id that its connect() wrote back, so this copy has to follow that call.
  again.connector_id = first.connector_id;
  addDataflow(again);
  EXPECT_EQ(out->connect(again), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(out->disconnect_all(), RTC::RTC_OK);
}

}  // namespace
