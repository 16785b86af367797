// The provider's job machine as its status word shows it: the status code in
// the upper 16 bits, the job number in the lower 16 bits.
//
// States: no job yet (word 0: code 0, job 0), queued (code 0), working
// (code 1), completed (code 2) and failed (code 0xFFFF). startJob moves from
// no job, completed or failed to queued for the next job number; markWorking
// moves from queued to working; finish moves from queued or working to
// completed or failed. Refused transitions change nothing. A finished job
// keeps its word until the next job starts.
//
// A finished job's code is shown only after some query has answered code 0
// or 1 for that job: until then the query answers code 1 (working) once and
// then the final code. The control component takes a completion only for the
// job number it latched from a code 0 or 1 and after a change of code, so a
// job that ends between two of its polls would otherwise go unseen.
//
// Job numbers run from 1 to 65533 and then start again at 1: 0 stands for
// "no job yet", and code 0xFFFF with job 65534 would read as "no answer".
// All members may be called from any thread.
#ifndef DEMO_STATUSBOARD_H
#define DEMO_STATUSBOARD_H

#include <cstdint>
#include <mutex>

namespace demo {

class StatusBoard {
 public:
  static constexpr std::uint16_t kQueued = 0;
  static constexpr std::uint16_t kWorking = 1;
  static constexpr std::uint16_t kCompleted = 2;
  static constexpr std::uint16_t kFailed = 0xFFFF;
  static constexpr std::uint16_t kLastJob = 65533;

  // Returns the number of the job now queued, or 0 when a job is still
  // queued or working.
  std::uint16_t startJob();
  // Refuses unless a job is queued.
  bool markWorking();
  // Refuses unless a job is queued or working.
  bool finish(bool completed);
  // Returns the status word a query answers now (see the class comment).
  std::uint32_t query();
  // True while a job is queued or working.
  bool busy() const;
  // Returns the number of the current (or last) job, 0 before the first.
  std::uint16_t job() const;

 private:
  static std::uint32_t word(std::uint16_t code, std::uint16_t job) {
    return (static_cast<std::uint32_t>(code) << 16) | job;
  }

  mutable std::mutex m_mutex;
  std::uint16_t m_job = 0;
  std::uint16_t m_code = kQueued;
  bool m_finished = true;
  bool m_progressSeen = true;
};

}  // namespace demo

#endif
