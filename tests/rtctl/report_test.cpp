// What ls and cat print.
#include "Report.h"

#include <gtest/gtest.h>

#include "Facts.h"

namespace rtctl {
namespace {

using Type = EntryFacts::Type;

// Names sort by character code, so capitals come first and "Sink0.rtc" precedes "loop.host_cxt/".
// The second column is set per level by the longest name including its slash: "loop.host_cxt/" has
// 14 characters, so details start 16 after the indent. A name without detail gets no trailing
// spaces.
TEST(RtctlReport, ListingSortsAlignsAndIndentsTheTree) {
  const std::vector<EntryFacts> entries{
      {"b.host_cxt", Type::Context, "", {}},
      {"a.host_cxt",
       Type::Context,
       "",
       {{"Sink0.rtc", Type::Component, "Inactive", {}},
        {"Camera0.rtc", Type::Component, "Active", {}},
        {"manager.mgr", Type::Manager, "", {}},
        {"Gone0.rtc", Type::Zombie, "not reachable (TRANSIENT)", {}},
        {"loop.host_cxt", Type::Context, "(listed above)", {}},
        {"note", Type::Object, "", {}}}},
  };
  EXPECT_EQ(formatListing(entries),
            "a.host_cxt/\n"
            "  Camera0.rtc     Active\n"
            "  Gone0.rtc       Zombie: not reachable (TRANSIENT)\n"
            "  Sink0.rtc       Inactive\n"
            "  loop.host_cxt/  (listed above)\n"
            "  manager.mgr     Manager\n"
            "  note\n"
            "b.host_cxt/\n");
  EXPECT_EQ(formatListing({}), "");
}

// A component that covers the awkward cases at once: an empty vendor, a context that answers next
// to one that does not, a data port with a connector, and a service port with one provided and one
// required interface.
ComponentFacts camera() {
  ComponentFacts c;
  c.name = "Camera0.rtc";
  c.state = "Active";
  c.instanceName = "Camera0";
  c.typeName = "Camera";
  c.description = "Three-camera source";
  c.version = "1.0";
  c.vendor = "";
  c.category = "Sensor";
  c.properties = {{"naming.names", "h.host_cxt/Camera0.rtc"}};
  // The handle and ownership are left at their defaults, which the report shows as 0 and "owned".
  ContextFacts own;
  own.running = true;
  own.kind = "Periodic";
  own.rate = 4;
  own.state = "Active";
  ContextFacts foreign;
  foreign.handle = 1000;
  foreign.owned = false;
  foreign.problem = "no answer within 5 s";
  c.contexts = {own, foreign};
  PortFacts images;
  images.name = "images";
  images.portType = "DataOutPort";
  images.dataType = "IDL:RTC/MultiCameraImages:1.0";
  images.properties = {{"port.port_type", "DataOutPort"},
                       {"dataport.data_value", "<IDL:RTC/MultiCameraImages:1.0>"}};
  images.connectors = {
      {"images_in", "b2e5", {"Control0.in"}, {{"dataport.dataflow_type", "push"}}}};
  PortFacts service;
  service.name = "status";
  service.portType = "CorbaPort";
  service.interfaces = {{true, "Status", "status0"}, {false, "Creation3D", "creator"}};
  c.ports = {images, service};
  return c;
}

// The columns fit the widest entry: "0" is padded to the width of "1000" and "owned" to that of
// "participating". For a context with a problem, that text replaces the running state, kind, rate
// and component state. "Vendor" must end without padding.
TEST(RtctlReport, ComponentShowsProfileContextsAndPorts) {
  EXPECT_EQ(formatComponent(camera(), false),
            "Camera0.rtc  Active\n"
            "  Instance name  Camera0\n"
            "  Type name      Camera\n"
            "  Description    Three-camera source\n"
            "  Version        1.0\n"
            "  Vendor\n"
            "  Category       Sensor\n"
            "  Execution contexts\n"
            "    0     owned          Running  Periodic  4 Hz  Active\n"
            "    1000  participating  no answer within 5 s\n"
            "  Ports\n"
            "    images  DataOutPort  IDL:RTC/MultiCameraImages:1.0\n"
            "      images_in  id b2e5  with Control0.in\n"
            "    status  CorbaPort\n"
            "      provided  Status      status0\n"
            "      required  Creation3D  creator\n");
}

TEST(RtctlReport, LongFormAddsEveryProperty) {
  const std::string text = formatComponent(camera(), true);
  EXPECT_NE(text.find("  Properties\n    naming.names  h.host_cxt/Camera0.rtc\n"),
            std::string::npos)
      << text;
  // Indentation tells whose property it is: the connector's stand 8 spaces in, below its line, and
  // the port's own follow at 6.
  EXPECT_NE(text.find("      images_in  id b2e5  with Control0.in\n"
                      "        dataport.dataflow_type  push\n"
                      "      port.port_type       DataOutPort\n"
                      "      dataport.data_value  <IDL:RTC/MultiCameraImages:1.0>\n"),
            std::string::npos)
      << text;
  // Printed alone, a port starts at the left margin; inside its component the same lines are
  // shifted by 4 spaces.
  EXPECT_EQ(formatPort(camera().ports[1], false),
            "status  CorbaPort\n"
            "  provided  Status      status0\n"
            "  required  Creation3D  creator\n");
}

// Rates print without needless decimals. The instance name is dropped only when a dot follows it
// directly and something follows the dot, so "Comp0." and "Comp00.in" stay whole.
TEST(RtctlReport, RatesAndShortPortNames) {
  EXPECT_EQ(formatRate(10), "10 Hz");
  EXPECT_EQ(formatRate(1000), "1000 Hz");
  EXPECT_EQ(formatRate(0.5), "0.5 Hz");
  EXPECT_EQ(shortPortName("Comp0.in", "Comp0"), "in");
  EXPECT_EQ(shortPortName("Comp0.a.b", "Comp0"), "a.b");
  EXPECT_EQ(shortPortName("Other0.in", "Comp0"), "Other0.in");
  EXPECT_EQ(shortPortName("Comp0.", "Comp0"), "Comp0.");
  EXPECT_EQ(shortPortName("Comp00.in", "Comp0"), "Comp00.in");
}

}  // namespace
}  // namespace rtctl
