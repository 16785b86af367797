// What the runtime reports of the component: its ports in registration
// order, the consumer on its service port, and the factory's profile.
#include <gtest/gtest.h>

#include <rtm/CorbaPort.h>
#include <rtm/PortBase.h>

#include <map>
#include <string>
#include <vector>

#include "Rig.h"
#include "stream_capture.h"

namespace quorvex_test {
namespace {

// One expected port; the position in the table is part of the expectation, as the test compares
// entry i with port i.
struct PortCase {
  const char* name;
  RTC::PortKind kind;
  const char* dataType;
};

// clang-format off
const PortCase kPorts[] = {
    // name                   kind                    data type
    {"ImgIn_Camera",         RTC::PortKind::DataIn,  "IDL:RTC/MultiCameraImages:1.0"},
    {"ImgIn_Capture",        RTC::PortKind::DataIn,  "IDL:RTC/MultiCameraImages:1.0"},
    {"ImgIn_Cloud",          RTC::PortKind::DataIn,  "IDL:RTC/MultiCameraImages:1.0"},
    {"ModeIn_3DSystem",      RTC::PortKind::DataIn,  "IDL:RTC/TimedString:1.0"},
    {"StartIn_3DSystem",     RTC::PortKind::DataIn,  "IDL:RTC/TimedString:1.0"},
    {"ImgOut_2dcdp1",        RTC::PortKind::DataOut, "IDL:RTC/MultiCameraImages:1.0"},
    {"ImgOut_2dcdp2",        RTC::PortKind::DataOut, "IDL:RTC/MultiCameraImages:1.0"},
    {"Control3DQuorvexServ", RTC::PortKind::Service, ""},
};
// clang-format on

class RegisteredComponent : public ::testing::Test {
 protected:
  // Declared before the rig, so the capture is in place while the rig is built and is removed only
  // after the rig is destroyed.
  StreamCapture quiet;
  rig::Rig system;
  // Borrowed from the rig, hence declared after it; the test must not delete it.
  RTC::RTObject_impl* comp = &system.component();
};

TEST_F(RegisteredComponent, RegistersSevenDataPortsThenTheServicePort) {
  const std::vector<RTC::PortBase*> ports = comp->getPorts();
  // Fatal on a mismatch, because the loop runs over the reported ports and a ninth one would index
  // past the eight table entries.
  ASSERT_EQ(sizeof(kPorts) / sizeof(kPorts[0]), ports.size());
  for (size_t i = 0; i < ports.size(); ++i) {
    SCOPED_TRACE(kPorts[i].name);
    // Compares characters; EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ(kPorts[i].name, ports[i]->getName());
    EXPECT_EQ(kPorts[i].kind, ports[i]->kind());
    EXPECT_EQ(kPorts[i].dataType, ports[i]->dataType());
  }
}

TEST_F(RegisteredComponent, ServicePortRequiresTheResultStatusInterface) {
  auto* port = dynamic_cast<RTC::CorbaPort*>(
      comp->findPort("Control3DQuorvexServ"));
  // Null covers both a missing port and one that is not a CorbaPort; stopping here protects the
  // dereference below.
  ASSERT_NE(nullptr, port);
  const std::vector<RTC::CorbaPort::InterfaceInfo> interfaces =
      port->interfaces();
  ASSERT_EQ(1u, interfaces.size());
  EXPECT_EQ("Creation3DObjResultStatus", interfaces[0].instance_name);
  EXPECT_EQ("Creation3DObjResultStatusServ::Creation3DObjResultStatus",
            interfaces[0].type_name);
  // False marks the consumer side: the component calls this interface and does not implement it.
  EXPECT_FALSE(interfaces[0].provided);
}

TEST_F(RegisteredComponent, FactoryProfileHoldsExactlyTheElevenKeys) {
  const std::map<std::string, std::string> expected = {
      {"implementation_id", "rtc_3DQuorvexControl"},
      {"type_name", "rtc_3DQuorvexControl"},
      {"description", "3D images-quorvex control"},
      {"version", "1.0"},
      {"vendor", "Pellumo"},
      {"category", "Image"},
      {"activity_type", "PERIODIC"},
      {"kind", "DataFlowComponent"},
      {"max_instance", "1"},
      {"language", "C++"},
      {"lang_type", "compile"},
  };
  // Collects each match separately, so a factory registered twice shows up as two entries instead
  // of one overwriting the other.
  std::vector<std::map<std::string, std::string>> found;
  for (const coil::Properties& profile : system.manager().getFactoryProfiles()) {
    // Profiles of other factories are passed over, so they do not affect the count.
    if (profile.getProperty("implementation_id") != "rtc_3DQuorvexControl") {
      continue;
    }
    std::map<std::string, std::string> entries;
    for (const std::string& key : profile.propertyNames()) {
      entries[key] = profile.getProperty(key);
    }
    found.push_back(entries);
  }
  ASSERT_EQ(1u, found.size());
  // Whole maps are compared, so a missing key, an extra key or a changed value each fails the
  // test.
  EXPECT_EQ(expected, found[0]);
}

}  // namespace
}  // namespace quorvex_test
