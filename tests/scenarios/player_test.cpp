// The player as a library: several scenarios in one process, one after the
// other, each with its own manager, and the standard streams given back.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "Player.h"

namespace {

// Plays a small scenario through playScenario and compares the whole transcript as one string, so
// a missing, extra or reordered line fails. The cases repeat it in one process, send it to
// redirected std::cout and std::cerr, and feed input that must fail while being parsed. The first
// two share this script and its expected transcript.
constexpr const char* kScenario =
    "activate\n"
    "mode cloud\n"
    "cycle\n";

constexpr const char* kTranscript =
    "out: onInitialize execution\n"
    "out: onActivated execution\n"
    "@ state ACTIVE\n"
    "@ cycle 1\n"
    "out: Status change to cloud\n"
    "out: InEvent:2\n"
    "out: Mode:2\n"
    "@ end\n"
    "out: onDeactivated execution\n";

TEST(PlayerTest, PlaysScenariosOneAfterAnotherInOneProcess) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    std::istringstream in(kScenario);
    std::ostringstream transcript;
    std::ostringstream errors;
    EXPECT_EQ(scenario::playScenario(in, transcript, errors), scenario::kPlayed);
    EXPECT_EQ(transcript.str(), kTranscript);
    EXPECT_EQ(errors.str(), "");
  }
}

TEST(PlayerTest, GivesTheStandardStreamsBackAndCanWriteToThem) {
  std::ostringstream seenOut;
  std::ostringstream seenErr;
  std::streambuf* out = std::cout.rdbuf(seenOut.rdbuf());
  std::streambuf* err = std::cerr.rdbuf(seenErr.rdbuf());
  std::istringstream in(kScenario);
  const int result = scenario::playScenario(in, std::cout, std::cerr);
  std::cout << "after" << std::endl;
  std::cerr << "after" << std::endl;
  // Put back before the expectations, so gtest's reports reach the real streams, and before
  // seenOut and seenErr, which own the borrowed buffers, are destroyed.
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
  EXPECT_EQ(result, scenario::kPlayed);
  EXPECT_EQ(seenOut.str(), std::string(kTranscript) + "after\n");
  EXPECT_EQ(seenErr.str(), "after\n");
}

TEST(PlayerTest, RefusesAFileWithAFaultyLineBeforePlayingAnything) {
  std::istringstream in("activate\ncycle\nstart\n");
  std::ostringstream transcript;
  std::ostringstream errors;
  EXPECT_EQ(scenario::playScenario(in, transcript, errors, "x.scn"), scenario::kUnparsable);
  EXPECT_EQ(transcript.str(), "");
  EXPECT_EQ(errors.str(), "x.scn:3: 'start' takes 1 argument, not 0\n");
}

}  // namespace
