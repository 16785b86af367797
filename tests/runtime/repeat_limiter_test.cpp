// The limiter of the runtime's lines about failing peers, stepped through
// time points of its own: one line of a kind at once, then at most one per
// window with the count of those left out.
#include <rtm/detail/RepeatLimiter.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using RTC::detail::RepeatLimiter;
using std::chrono::milliseconds;

TEST(RepeatLimiter, AKindPassesOnceThenOncePerWindowWithTheCountLeftOut) {
  const RepeatLimiter::Clock::time_point t0{};
  RepeatLimiter limiter(std::chrono::seconds(10));
  const std::string drop = "Comp0.out: connection to another process dropped: put raised TRANSIENT";
  const std::string naming = "naming: no name server answers at 127.0.0.1:2809";
  struct Step {
    int at_ms;
    const std::string* line;
    std::string written;
  };
  const std::vector<Step> steps = {
      {0, &drop, drop},
      {100, &drop, ""},
      {200, &naming, naming},  // another kind passes at once
      {9999, &drop, ""},
      {10000, &drop, drop + " (2 more since the last such line)"},
      {10001, &drop, ""},
      {25000, &drop, drop + " (1 more since the last such line)"},
      {40000, &drop, drop},  // a quiet window: nothing was left out
      {40000, &naming, naming},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at_ms);
    EXPECT_EQ(limiter.pass(*step.line, t0 + milliseconds(step.at_ms)), step.written);
  }
}

// A flood of distinct lines keeps the limiter's memory bounded and never
// silences a new kind.
TEST(RepeatLimiter, ManyKindsStayBoundedAndEachNewOnePasses) {
  const RepeatLimiter::Clock::time_point t0{};
  RepeatLimiter limiter(std::chrono::seconds(10));
  for (int i = 0; i < 10 * static_cast<int>(RepeatLimiter::kMostKinds); ++i) {
    const std::string line = "peer " + std::to_string(i);
    ASSERT_EQ(limiter.pass(line, t0 + milliseconds(i)), line);
  }
  EXPECT_EQ(limiter.pass("peer 2559", t0 + milliseconds(2600)), "");
}

}  // namespace
