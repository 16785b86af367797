// The few paths of the control logic that no port or line can reach: machine
// selectors other than the two machines, table entries without an action,
// input kinds other than the two inputs, and output indices above 1.
#include <gtest/gtest.h>

#include <rtm/InPort.h>
#include <rtm/PortBase.h>

#include <string>
#include <vector>

#include "harness.h"

namespace quorvex_test {
namespace {

using Control = rtc_3DQuorvexControl;

class DirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StreamCapture quiet;
    probe = createProbe();
    ASSERT_NE(nullptr, probe);
  }
  void TearDown() override {
    if (probe != nullptr) {
      deleteComponent(probe);
    }
  }
  ControlProbe* probe = nullptr;
};

struct DispatchCase {
  CORBA::UShort event;
  CORBA::UShort state;
  CORBA::UShort machine;
};

// Each (event, state) would change the state or run an action on a real
// machine.
// clang-format off
const DispatchCase kForeignMachines[] = {
    // event                 state                    machine
    {Control::EV_CLOUD,      Control::MODE_CAMERA,    2},
    {Control::EV_PLAY,       Control::MODE_CAPTURE,   3},
    {Control::EV_NEW_CAMERA, Control::CREATE_IDLE,    0xFFFF},
};
// Entries whose action number is NO_CHANGE.
const DispatchCase kNoActionEntries[] = {
    // event                 state                    machine
    {Control::EV_RESULT_OK,  Control::CREATE_IDLE,    Control::kCreateMachine},
    {Control::EV_RESULT_NG,  Control::CREATE_IDLE,    Control::kCreateMachine},
    {Control::EV_NEW_CAMERA, Control::CREATE_WAITING, Control::kCreateMachine},
};
// clang-format on

TEST_F(DirectTest, DispatchDoesNothingForAnotherMachine) {
  for (const DispatchCase& c : kForeignMachines) {
    SCOPED_TRACE("machine " + std::to_string(c.machine));
    StreamCapture capture;
    probe->dispatch(c.event, c.state, c.machine);
    EXPECT_EQ(Control::MODE_CAMERA, probe->m_uhwModeState);
    EXPECT_EQ(Control::CREATE_IDLE, probe->m_uhwCreateState);
    EXPECT_EQ(0, probe->m_uhwCreateEnable);
    EXPECT_TRUE(capture.takeOut().empty());
  }
}

TEST_F(DirectTest, EntryWithoutActionKeepsTheStateSilently) {
  for (const DispatchCase& c : kNoActionEntries) {
    SCOPED_TRACE("event " + std::to_string(c.event));
    probe->m_uhwCreateState = c.state;
    StreamCapture capture;
    probe->dispatch(c.event, c.state, c.machine);
    EXPECT_EQ(c.state, probe->m_uhwCreateState);
    EXPECT_TRUE(capture.takeOut().empty());
    EXPECT_TRUE(capture.takeErr().empty());
  }
}

struct DecodeCase {
  CORBA::UShort kind;
  const char* text;
  CORBA::UShort event;
};

// clang-format off
const DecodeCase kDecodeCases[] = {
    // kind                    text       event
    {Control::COMMAND_MODE,    "Camera",  Control::EV_CAMERA},
    {Control::COMMAND_START,   "PLAY",    Control::EV_PLAY},
    {2,                        "camera",  Control::NO_CHANGE},
    {2,                        "play",    Control::NO_CHANGE},
    {0xFFFF,                   "stop",    Control::NO_CHANGE},
};
// clang-format on

TEST_F(DirectTest, DecodeCommandKnowsOnlyTheTwoInputKinds) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.text);
    EXPECT_EQ(c.event, probe->decodeCommand(c.kind, c.text));
  }
}

// The output and its port stay untouched.
TEST_F(DirectTest, WriteOutputRefusesAnIndexAboveOne) {
  RTC::MultiCameraImages received;
  RTC::InPort<RTC::MultiCameraImages> receiver("receiver", received);
  ASSERT_TRUE(RTC::connectPorts(receiver, *probe->findPort("ImgOut_2dcdp2")));
  RTC::MultiCameraImages source;
  source.images.length(3);
  for (CORBA::ULong i = 0; i < 3; ++i) {
    source.images[i].width = 1;
    source.images[i].height = 1;
    source.images[i].bpp = 24;
    source.images[i].pixels.length(3);
  }
  probe->m_ImgOut_2dcdp2.images[0].width = 7;
  for (CORBA::Octet index : {CORBA::Octet(2), CORBA::Octet(255)}) {
    SCOPED_TRACE("index " + std::to_string(index));
    StreamCapture capture;
    EXPECT_FALSE(probe->writeOutput(probe->m_ImgOut_2dcdp2, source, index));
    EXPECT_EQ(std::vector<std::string>{"input parameter is wrong. please check "
                                       "inputs parameter!"},
              capture.takeErr());
    EXPECT_EQ(7, probe->m_ImgOut_2dcdp2.images[0].width);
    EXPECT_FALSE(receiver.isNew());
  }
}

}  // namespace
}  // namespace quorvex_test
