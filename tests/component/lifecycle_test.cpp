// Creation and the lifecycle of the component on the rig, seen through its
// lines and its state. The golden scenarios (tests/scenarios/spine) follow
// the lifecycle further: activation, deactivation in a wait, ERROR and
// reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rig.h"
#include "stream_capture.h"

namespace quorvex_test {
namespace {

TEST(Lifecycle, CreationWritesOnlyTheInitializeLineAndLeavesTheComponentInactive) {
  StreamCapture capture;
  rig::Rig system;
  EXPECT_EQ(std::vector<std::string>{"onInitialize execution"}, capture.takeOut());
  EXPECT_TRUE(capture.takeErr().empty());
  EXPECT_EQ(RTC::INACTIVE_STATE, system.state());
  system.tick();
  EXPECT_TRUE(capture.takeOut().empty()) << "no onExecute while INACTIVE";
}

// The cycle's own faults are reported by lines only: the component stays
// active and sends nothing.
TEST(Lifecycle, FaultyCycleLeavesTheComponentActive) {
  StreamCapture capture;
  rig::Rig system;
  ASSERT_EQ(RTC::RTC_OK, system.activate());
  system.send(rig::CommandInput::Mode, "capture");
  system.tick();
  system.send(rig::CommandInput::Start, "play");
  system.tick();
  capture.takeErr();
  RTC::MultiCameraImages oversized = rig::makeImageSet(641, 2);
  system.send(rig::ImageInput::Capture, oversized);
  system.tick();
  EXPECT_EQ(std::vector<std::string>(3, "input camera-image data is oversized!"),
            capture.takeErr());
  EXPECT_EQ(RTC::ACTIVE_STATE, system.state());
  EXPECT_EQ(0u, system.drainReceived());
}

}  // namespace
}  // namespace quorvex_test
