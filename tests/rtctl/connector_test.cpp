// The connector profile rtctl asks ports for, and the pairs it refuses
// before any port is asked.
#include "Connector.h"

#include <gtest/gtest.h>

#include "Errors.h"

namespace rtctl {
namespace {

// Both ports of a pair get this type unless a test passes another, so data types differ only where
// a test means them to.
const char kLong[] = "IDL:RTC/TimedLong:1.0";

// Ports publishing what a data port of OpenRTM publishes.
PortFacts dataPort(const std::string& name, bool out, const std::string& type = kLong) {
  PortFacts port;
  port.label = "/h/C0.rtc:" + name;
  port.name = name;
  port.portType = out ? "DataOutPort" : "DataInPort";
  port.dataType = type;
  // The untyped port of the first test erases the element at index 1, so dataport.data_type has to
  // stay second here. The output offers three subscription types and the input "Any", while both
  // offer a single interface type, which lets a test provoke a refusal with one requested value.
  port.properties = {{"port.port_type", port.portType},
                     {"dataport.data_type", type},
                     {"dataport.subscription_type", out ? "flush,new,periodic" : "Any"},
                     {"dataport.dataflow_type", "push,pull"},
                     {"dataport.interface_type", "corba_cdr"}};
  return port;
}

// The bool leading each InterfaceFacts is true for a provided interface and false for a required
// one; type and instance name follow. Such a port has no dataType and no dataport keys.
PortFacts servicePort(const std::string& name, std::vector<InterfaceFacts> interfaces) {
  PortFacts port;
  port.label = "/h/C0.rtc:" + name;
  port.name = name;
  port.portType = "CorbaPort";
  port.properties = {{"port.port_type", "CorbaPort"}};
  port.interfaces = std::move(interfaces);
  return port;
}

TEST(RtctlConnector, DataPortsGetTheMissingDefaultsAndTheFirstPortsDataType) {
  // With an empty name the plan joins the port names in argument order, "out" and "in" giving
  // "out_in"; an empty id stays empty.
  const ConnectorPlan plan =
      planConnector({dataPort("out", true), dataPort("in", false)}, "", "", {});
  EXPECT_EQ(plan.name, "out_in");
  EXPECT_EQ(plan.id, "");
  // Properties is a sequence of pairs, so this comparison fixes the order as well: the three
  // defaults come first and the data type last. From "push,pull" the plan takes push, and from
  // "flush,new,periodic" it takes flush.
  EXPECT_EQ(plan.properties, (Properties{{"dataport.dataflow_type", "push"},
                                         {"dataport.interface_type", "corba_cdr"},
                                         {"dataport.subscription_type", "flush"},
                                         {"dataport.data_type", kLong}}));

  // Passing "" alone would still leave an empty dataport.data_type entry, so the entry itself is
  // erased too and the port publishes no type at all.
  PortFacts untyped = dataPort("in", false, "");
  untyped.properties.erase(untyped.properties.begin() + 1);
  // The data type comes from the port listed first, even when only the second one has any. An
  // input without a type is also no mismatch, so this pair is planned instead of refused.
  const ConnectorPlan reversed = planConnector({untyped, dataPort("out", true)}, "", "", {});
  EXPECT_EQ(reversed.name, "in_out");
  EXPECT_EQ(lookup(reversed.properties, "dataport.data_type"), "");
}

TEST(RtctlConnector, RequestedPropertiesWinAndStayOnce) {
  // "New" is accepted although the output offers "new", so the check against the offer ignores
  // case while the plan keeps the caller's spelling. dataport.buffer.length is published by
  // neither port and is still passed on.
  const Properties requested{{"dataport.subscription_type", "New"},
                             {"dataport.dataflow_type", "pull"},
                             {"dataport.buffer.length", "4"}};
  const ConnectorPlan plan =
      planConnector({dataPort("out", true), dataPort("in", false)}, "link", "id-1", requested);
  EXPECT_EQ(plan.name, "link");
  EXPECT_EQ(plan.id, "id-1");
  // Requested pairs lead in their own order, and a default is added only for a key that was not
  // requested: here the interface type and the data type.
  EXPECT_EQ(plan.properties, (Properties{{"dataport.subscription_type", "New"},
                                         {"dataport.dataflow_type", "pull"},
                                         {"dataport.buffer.length", "4"},
                                         {"dataport.interface_type", "corba_cdr"},
                                         {"dataport.data_type", kLong}}));
}

TEST(RtctlConnector, RefusesPairsThatCannotWork) {
  const PortFacts provider = servicePort("svc", {{true, "MyService", "my0"}});
  PortFacts untypedPort = dataPort("in", false);
  // Only the field is emptied; properties still lists port.port_type as DataInPort. The refusal
  // therefore has to come from portType, and the same holds for the odd port below.
  untypedPort.portType.clear();
  PortFacts oddPort = dataPort("in", false);
  oddPort.portType = "SharedPort";
  struct Case {
    const char* what;
    std::vector<PortFacts> ports;
    Properties requested;
    const char* message;
  };
  // Messages are compared whole, so they also pin which port is blamed. For differing data types
  // it is the second port, measured against the first one's type; for a requested value that is
  // not offered it is the output, whose lists name what it takes. The last two cases fail for
  // different reasons: in one the instance names differ, in the other both sides provide the
  // interface.
  const Case cases[] = {
      {"data types differ",
       {dataPort("out", true), dataPort("in", false, "IDL:RTC/TimedDouble:1.0")},
       {},
       "/h/C0.rtc:in takes dataport.data_type IDL:RTC/TimedDouble:1.0, not IDL:RTC/TimedLong:1.0"},
      {"two inputs",
       {dataPort("a", false), dataPort("b", false)},
       {},
       "cannot connect /h/C0.rtc:a (DataInPort) with /h/C0.rtc:b (DataInPort)"},
      {"data with service",
       {dataPort("out", true), provider},
       {},
       "cannot connect /h/C0.rtc:out (DataOutPort) with /h/C0.rtc:svc (CorbaPort)"},
      {"subscription not offered",
       {dataPort("out", true), dataPort("in", false)},
       {{"dataport.subscription_type", "sometimes"}},
       "/h/C0.rtc:out takes dataport.subscription_type flush,new,periodic, not sometimes"},
      {"transport not offered",
       {dataPort("out", true), dataPort("in", false)},
       {{"dataport.interface_type", "shared_memory"}},
       "/h/C0.rtc:out takes dataport.interface_type corba_cdr, not shared_memory"},
      {"no port type",
       {dataPort("out", true), untypedPort},
       {},
       "/h/C0.rtc:in: the port publishes no port.port_type"},
      {"unknown port type",
       {dataPort("out", true), oddPort},
       {},
       "/h/C0.rtc:in: unknown port type 'SharedPort'"},
      {"no matching interface",
       {provider, servicePort("use", {{false, "MyService", "other0"}})},
       {},
       "no interface of /h/C0.rtc:svc matches one of /h/C0.rtc:use (the same type and instance "
       "name, one provided and one required)"},
      {"both provided",
       {provider, servicePort("use", {{true, "MyService", "my0"}})},
       {},
       "no interface of /h/C0.rtc:svc matches one of /h/C0.rtc:use (the same type and instance "
       "name, one provided and one required)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      planConnector(c.ports, "", "", c.requested);
      // Reached only when planConnector did not throw. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
  }
  // One port is a mistake in the command, not a pair that cannot work, and has its own exception
  // type; on the command line the same mistake ends with status 2 where a refused pair ends with
  // 1.
  EXPECT_THROW(planConnector({dataPort("out", true)}, "", "", {}), UsageError);
}

TEST(RtctlConnector, ServicePortsMatchByTypeAndInstanceOrByAnExplicitMapping) {
  const PortFacts provider = servicePort("svc", {{true, "MyService", "my0"}});
  // "Other" has no counterpart at the provider. One matching interface is enough, and it need not
  // be the first in the list.
  const PortFacts consumer =
      servicePort("use", {{false, "Other", "x"}, {false, "MyService", "my0"}});
  const ConnectorPlan plan = planConnector({consumer, provider}, "", "", {});
  EXPECT_EQ(plan.name, "use_svc");
  EXPECT_TRUE(plan.properties.empty()) << "service connectors carry no dataport keys";

  const PortFacts renamed = servicePort("use", {{false, "MyService", "theirs"}});
  // The instance names "theirs" and "my0" differ, which without a mapping is refused as in the
  // table above. The requested mapping makes the pair acceptable and comes back as the whole plan,
  // with nothing added.
  const Properties mapping{{"C0.port.use.required.MyService.theirs", "port.MyService.my0"}};
  EXPECT_EQ(planConnector({renamed, provider}, "", "", mapping).properties, mapping);
}

// The one definition con's duplicate guard and apply's keeping share.
TEST(RtctlConnector, EquivalentConnectorsMatchEveryAskedDataportKeyButReferences) {
  // The comparison runs one way only: what is wanted must be found here, while extra keys held,
  // such as the endian entry that no case asks for, make no difference.
  const Properties held{{"dataport.dataflow_type", "push"},
                        {"dataport.interface_type", "corba_cdr"},
                        {"dataport.subscription_type", "flush"},
                        {"dataport.data_type", kLong},
                        {"dataport.serializer.cdr.endian", "little"},
                        {"dataport.corba_cdr.inport_ior", "IOR:0001"},
                        {"dataport.corba_cdr.inport_ref", "<object>"}};
  struct Case {
    Properties wanted;
    bool equivalent;
  };
  // An empty request asks for nothing and so matches whatever is held. Values compare without
  // regard to case, so "FLUSH" equals the held "flush".
  const Case cases[] = {
      {{}, true},
      {{{"dataport.subscription_type", "FLUSH"}, {"dataport.dataflow_type", "push"}}, true},
      // References and keys outside dataport.* say nothing of the kind.
      {{{"dataport.corba_cdr.inport_ior", "IOR:0002"}, {"dataport.corba_cdr.inport_ref", "x"}},
       true},
      {{{"port.name", "x"}, {"dataport.shm.outport_ref", "y"}}, true},
      {{{"dataport.subscription_type", "new"}}, false},
      {{{"dataport.interface_type", "shared_memory"}}, false},
      // A key the held one lacks is a difference.
      {{{"dataport.buffer.length", "8"}}, false},
  };
  for (const Case& c : cases) {
    // The empty case needs its own label, because wanted[0] does not exist there.
    SCOPED_TRACE(c.wanted.empty() ? "nothing" : c.wanted[0].first + "=" + c.wanted[0].second);
    EXPECT_EQ(equivalentProperties(c.wanted, held), c.equivalent);
  }
  // The ending decides, after a dot or an underscore and in either case, and the key need not
  // begin with dataport.
  for (const char* key : {"dataport.corba_cdr.inport_ior", "dataport.corba_cdr.outport_ref",
                          "dataport.x.ior", "a.REF"}) {
    EXPECT_TRUE(isReferenceKey(key)) << key;
  }
  // These hold "ref" or "ior" somewhere but do not end in it: "reference_time" goes on after
  // "ref", and "iorx" has one letter too many. A plain substring search would take them for
  // references.
  for (const char* key : {"dataport.data_type", "dataport.reference_time", "dataport.iorx"}) {
    EXPECT_FALSE(isReferenceKey(key)) << key;
  }
}

}  // namespace
}  // namespace rtctl
