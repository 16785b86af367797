/*
 * Drives a status board through scripted sequences of calls and compares its answers, refusals
 * included. Each scenario is a table row whose steps run in order on a board of its own, so its
 * job numbers start at 1. Queries are steps like the others because asking for the status can
 * change what the next query answers. A separate test uses up the whole range of job numbers to
 * check the return to 1.
 */
#include "StatusBoard.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using demo::StatusBoard;

// Packs the code into the upper 16 bits and the job number into the lower 16, so word(2, 1) is
// 0x00020001. A job above 65535 would spill into the code.
constexpr std::uint32_t word(std::uint32_t code, std::uint32_t job) { return code << 16 | job; }

enum class Op { Start, Work, Complete, Fail, Query };

struct Step {
  Op op;
  std::uint32_t expected;  // Start: job number (0 = refused); Work, Complete, Fail: 1 = accepted;
                           // Query: the word
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

void run(StatusBoard& board, const Case& c) {
  SCOPED_TRACE(c.name);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& s = c.steps[i];
    switch (s.op) {
      case Op::Start:
        EXPECT_EQ(board.startJob(), s.expected);
        break;
      case Op::Work:
        EXPECT_EQ(board.markWorking(), s.expected == 1);
        break;
      case Op::Complete:
        EXPECT_EQ(board.finish(true), s.expected == 1);
        break;
      case Op::Fail:
        EXPECT_EQ(board.finish(false), s.expected == 1);
        break;
      case Op::Query:
        EXPECT_EQ(board.query(), s.expected);
        break;
    }
  }
}

TEST(StatusBoard, ShowsEachJobThroughItsCodes) {
  // A job that finishes before any query has seen it answers code 1 once and then its final code,
  // 2 or 0xFFFF. One earlier query, even at code 0, is enough to drop that extra answer.
  const Case cases[] = {
      {"a fresh board answers code 0 for job 0", {{Op::Query, 0}}},
      {"a job seen at every stage",
       {{Op::Start, 1},
        {Op::Query, word(0, 1)},
        {Op::Work, 1},
        {Op::Query, word(1, 1)},
        {Op::Complete, 1},
        {Op::Query, word(2, 1)},
        {Op::Query, word(2, 1)}}},
      {"a job finished before any query shows working once",
       {{Op::Start, 1}, {Op::Work, 1}, {Op::Complete, 1}, {Op::Query, word(1, 1)},
        {Op::Query, word(2, 1)}}},
      {"a failure finished before any query shows working once",
       {{Op::Start, 1}, {Op::Fail, 1}, {Op::Query, word(1, 1)}, {Op::Query, word(0xFFFF, 1)}}},
      {"a job seen queued shows its final code at once",
       {{Op::Start, 1}, {Op::Query, word(0, 1)}, {Op::Work, 1}, {Op::Complete, 1},
        {Op::Query, word(2, 1)}}},
      {"the next job takes the next number and starts at code 0",
       {{Op::Start, 1}, {Op::Query, word(0, 1)}, {Op::Fail, 1}, {Op::Query, word(0xFFFF, 1)},
        {Op::Start, 2}, {Op::Query, word(0, 2)}}},
      {"no second job while one is under way",
       {{Op::Start, 1}, {Op::Start, 0}, {Op::Work, 1}, {Op::Start, 0}, {Op::Query, word(1, 1)}}},
      {"nothing to work on or finish without a job",
       {{Op::Work, 0}, {Op::Complete, 0}, {Op::Fail, 0}, {Op::Query, 0}}},
      {"a finished job is not finished again",
       {{Op::Start, 1}, {Op::Complete, 1}, {Op::Fail, 0}, {Op::Work, 0}, {Op::Query, word(1, 1)},
        {Op::Query, word(2, 1)}}},
  };
  for (const Case& c : cases) {
    StatusBoard board;
    run(board, c);
  }
}

// Job 65534 with code 0xFFFF would read as the control component's "no
// answer", and job 0 as "no job yet".
TEST(StatusBoard, JobNumbersSkipZeroAnd65534) {
  StatusBoard board;
  for (unsigned n = 1; n <= StatusBoard::kLastJob; ++n) {
    ASSERT_EQ(board.startJob(), n);
    // Without this the next startJob would be refused with 0. No query runs inside the loop, so
    // the last job still shows code 1 once below.
    board.finish(false);
  }
  EXPECT_EQ(board.query(), word(1, 65533));
  EXPECT_EQ(board.query(), word(0xFFFF, 65533));
  EXPECT_EQ(board.startJob(), 1u);
}

}  // namespace
