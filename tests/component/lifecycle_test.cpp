// Construction, onInitialize and the activation cycle: the control state
// each leaves, driven through the ports and the service port.
#include <gtest/gtest.h>

#include <rtm/CorbaPort.h>
#include <rtm/InPort.h>
#include <rtm/OutPort.h>
#include <rtm/PortBase.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace quorvex_test {
namespace {

using Fields = std::vector<std::pair<std::string, unsigned long>>;

// Every control field and every sequence length, by name.
Fields controlState(const ControlProbe& p) {
  return {
      {"ImgIn_Camera images", p.m_ImgIn_Camera.images.length()},
      {"ImgIn_Capture images", p.m_ImgIn_Capture.images.length()},
      {"ImgIn_Cloud images", p.m_ImgIn_Cloud.images.length()},
      {"ImgOut_2dcdp1 images", p.m_ImgOut_2dcdp1.images.length()},
      {"ImgOut_2dcdp2 images", p.m_ImgOut_2dcdp2.images.length()},
      {"workImages images", p.m_workImages.images.length()},
      {"backupCapture images", p.m_backupCapture.images.length()},
      {"backupCloud images", p.m_backupCloud.images.length()},
      {"MaxWidth", p.m_ulMaxWidth},
      {"MaxHeight", p.m_ulMaxHeight},
      {"BackupCapture", p.m_uhwBackupCapture},
      {"BackupCloud", p.m_uhwBackupCloud},
      {"ModeEvent", p.m_uhwModeEvent},
      {"CreateEvent", p.m_uhwCreateEvent},
      {"ModeState", p.m_uhwModeState},
      {"CreateState", p.m_uhwCreateState},
      {"WaitCount", p.m_uhwWaitCount},
      {"LastStatus", p.m_ulLastStatus},
      {"JobId", p.m_ulJobId},
      {"CreateEnable", p.m_uhwCreateEnable},
  };
}

const Fields kResetState = {
    {"ImgIn_Camera images", 3}, {"ImgIn_Capture images", 3},
    {"ImgIn_Cloud images", 3},  {"ImgOut_2dcdp1 images", 2},
    {"ImgOut_2dcdp2 images", 2}, {"workImages images", 3},
    {"backupCapture images", 3}, {"backupCloud images", 3},
    {"MaxWidth", 640},          {"MaxHeight", 480},
    {"BackupCapture", 0},       {"BackupCloud", 0},
    {"ModeEvent", 6},           {"CreateEvent", 5},
    {"ModeState", 0},           {"CreateState", 0},
    {"WaitCount", 0},           {"LastStatus", 0xFFFFFFFFul},
    {"JobId", 0},               {"CreateEnable", 0},
};

unsigned long field(const Fields& fields, const std::string& name) {
  for (const auto& f : fields) {
    if (f.first == name) {
      return f.second;
    }
  }
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// A valid set of three images of width x 2 pixels.
RTC::MultiCameraImages imageSet(CORBA::UShort width) {
  RTC::MultiCameraImages set;
  set.images.length(3);
  for (CORBA::ULong i = 0; i < 3; ++i) {
    RTC::CameraImage& image = set.images[i];
    image.width = width;
    image.height = 2;
    image.bpp = 24;
    image.format = "rgb";
    image.fDiv = 0.0;
    image.pixels.length(width * 2u * 3u);
    for (CORBA::ULong k = 0; k < image.pixels.length(); ++k) {
      image.pixels[k] = static_cast<CORBA::Octet>(i * 100 + k);
    }
  }
  return set;
}

// Always answers code 1 (in progress) for job 7.
class InProgressProvider
    : public POA_Creation3DObjResultStatusServ::Creation3DObjResultStatus {
 public:
  void ReqCreation3DObjResultStatus(CORBA::ULong) override {}
  CORBA::ULong GetCreation3DObjResultStatus() override { return 0x00010007; }
};

// A probe with test ports joined to its command, capture and output ports
// and a provider joined to its service port.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      StreamCapture capture;
      probe = createProbe();
      initLines = capture.takeOut();
    }
    ASSERT_NE(nullptr, probe);
    join(modeOut, "ModeIn_3DSystem");
    join(startOut, "StartIn_3DSystem");
    join(captureOut, "ImgIn_Capture");
    join(pair1In, "ImgOut_2dcdp1");
    join(pair2In, "ImgOut_2dcdp2");
    providerPort.registerProvider(
        "Creation3DObjResultStatus",
        "Creation3DObjResultStatusServ::Creation3DObjResultStatus", provider);
    join(providerPort, "Control3DQuorvexServ");
  }

  // The test's ports outlive the probe: part them first.
  void TearDown() override {
    for (const auto& joined : joins) {
      RTC::disconnectPorts(*joined.first, *joined.second);
    }
    if (probe != nullptr) {
      deleteComponent(probe);
    }
  }

  void join(RTC::PortBase& ours, const char* name) {
    RTC::PortBase* theirs = probe->findPort(name);
    ASSERT_NE(nullptr, theirs) << name;
    ASSERT_TRUE(RTC::connectPorts(ours, *theirs)) << name;
    joins.emplace_back(&ours, theirs);
  }

  void tick() { contextOf(*probe).tick(); }

  void command(RTC::OutPort<RTC::TimedString>& port, RTC::TimedString& data,
               const char* text) {
    data.data = text;
    port.write();
    tick();
  }

  void sendCapture(CORBA::UShort width) {
    captureData = imageSet(width);
    captureOut.write();
    tick();
  }

  // Activates the probe and drives it into a wait in capture mode, with a
  // latched job, a pending capture backup and a partly counted-down wait.
  void driveIntoWait() {
    ASSERT_EQ(RTC::RTC_OK, contextOf(*probe).activate_component(probe));
    tick();
    command(modeOut, modeData, "capture");
    command(startOut, startData, "play");
    sendCapture(4);
    ASSERT_EQ(rtc_3DQuorvexControl::CREATE_WAITING, probe->m_uhwCreateState);
    sendCapture(5);
  }

  ControlProbe* probe = nullptr;
  std::vector<std::pair<RTC::PortBase*, RTC::PortBase*>> joins;
  std::vector<std::string> initLines;
  RTC::TimedString modeData;
  RTC::OutPort<RTC::TimedString> modeOut{"mode", modeData};
  RTC::TimedString startData;
  RTC::OutPort<RTC::TimedString> startOut{"start", startData};
  RTC::MultiCameraImages captureData;
  RTC::OutPort<RTC::MultiCameraImages> captureOut{"capture", captureData};
  RTC::MultiCameraImages pair1;
  RTC::InPort<RTC::MultiCameraImages> pair1In{"pair1", pair1};
  RTC::MultiCameraImages pair2;
  RTC::InPort<RTC::MultiCameraImages> pair2In{"pair2", pair2};
  InProgressProvider provider;
  RTC::CorbaPort providerPort{"provider"};
};

TEST_F(LifecycleTest, InitializeLogsOnceAndResetsTheControlState) {
  EXPECT_EQ(std::vector<std::string>{"onInitialize execution"}, initLines);
  EXPECT_EQ(kResetState, controlState(*probe));
}

// Each round leaves a wait mid-way, with every field the deactivation resets
// away from its reset value, and must find the same state as the first.
TEST_F(LifecycleTest, DeactivationResetsPartlyAndActivationResetsAll) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StreamCapture capture;
    driveIntoWait();
    const Fields waiting = controlState(*probe);
    EXPECT_EQ(1u, field(waiting, "ModeState"));
    EXPECT_EQ(1u, field(waiting, "CreateState"));
    EXPECT_EQ(1u, field(waiting, "CreateEvent"));
    EXPECT_EQ(4u, field(waiting, "ModeEvent"));
    EXPECT_EQ(1u, field(waiting, "CreateEnable"));
    EXPECT_EQ(1u, field(waiting, "BackupCapture"));
    EXPECT_EQ(7u, field(waiting, "JobId"));
    EXPECT_EQ(1u, field(waiting, "LastStatus"));
    EXPECT_EQ(29u, field(waiting, "WaitCount"));

    capture.takeOut();
    ASSERT_EQ(RTC::RTC_OK, contextOf(*probe).deactivate_component(probe));
    tick();
    EXPECT_EQ(std::vector<std::string>{"onDeactivated execution"},
              capture.takeOut());
    Fields expected = kResetState;
    for (auto& f : expected) {
      if (f.first == "WaitCount") {
        f.second = 29;
      }
    }
    EXPECT_EQ(expected, controlState(*probe));
    // The stored sets keep what the wait put there.
    EXPECT_EQ(4, probe->m_workImages.images[0].width);
    EXPECT_EQ(5, probe->m_backupCapture.images[0].width);

    ASSERT_EQ(RTC::RTC_OK, contextOf(*probe).activate_component(probe));
    tick();
    EXPECT_EQ(std::vector<std::string>{"onActivated execution"},
              capture.takeOut());
    EXPECT_EQ(kResetState, controlState(*probe));
    EXPECT_EQ(4, probe->m_workImages.images[0].width);
    ASSERT_EQ(RTC::RTC_OK, contextOf(*probe).deactivate_component(probe));
    tick();
  }
}

// The cycle's own faults are reported by lines only: the component stays
// active.
TEST_F(LifecycleTest, FaultyCycleLeavesTheComponentActive) {
  StreamCapture capture;
  ASSERT_EQ(RTC::RTC_OK, contextOf(*probe).activate_component(probe));
  tick();
  command(modeOut, modeData, "capture");
  command(startOut, startData, "play");
  sendCapture(641);
  EXPECT_EQ(std::vector<std::string>(3, "input camera-image data is oversized!"),
            capture.takeErr());
  EXPECT_EQ(RTC::ACTIVE_STATE, contextOf(*probe).get_component_state(probe));
}

TEST_F(LifecycleTest, AbortingAndResetOnlyLog) {
  StreamCapture capture;
  driveIntoWait();
  capture.takeOut();
  const Fields before = controlState(*probe);
  EXPECT_EQ(RTC::RTC_OK, probe->onAborting(0));
  EXPECT_EQ(std::vector<std::string>{"onAborting execution"},
            capture.takeOut());
  EXPECT_EQ(RTC::RTC_OK, probe->onReset(0));
  EXPECT_EQ(std::vector<std::string>{"onReset execution"}, capture.takeOut());
  EXPECT_EQ(before, controlState(*probe));
}

}  // namespace
}  // namespace quorvex_test
