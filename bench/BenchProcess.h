// A process the benchmarks start: the provider process, or this executable
// again for a measurement that needs a fresh process of its own.
#ifndef QUORVEX_BENCH_BENCHPROCESS_H
#define QUORVEX_BENCH_BENCHPROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// The child's standard input and output are pipes; its standard error is
// this process's. The destructor closes the child's input, waits a bounded
// time for it to exit, kills it by PID if it has not, and reaps it.
class BenchProcess {
 public:
  static constexpr std::chrono::seconds kStopWait{5};

  // argv[0] is the path of the executable. Throws when it cannot start.
  explicit BenchProcess(const std::vector<std::string>& argv);
  ~BenchProcess();
  BenchProcess(const BenchProcess&) = delete;
  BenchProcess& operator=(const BenchProcess&) = delete;

  // Reads one line of the child's output, without its end of line. Returns
  // false at the end of the output or when no line came within limit.
  bool readLine(std::string& line, std::chrono::milliseconds limit);
  // Writes line and an end of line to the child's input; false when the
  // child's input is closed.
  bool writeLine(const std::string& line);
  // Closes the child's input and waits for it to exit, at most limit, then
  // kills it. Returns true when it exited with status 0 by itself; its peak
  // resident memory (KiB) goes to max_rss_kib.
  bool finish(std::chrono::milliseconds limit, long& max_rss_kib);

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_pending;
};

// Returns the path of this executable.
std::string executablePath();
// Returns the directory of this executable, with a trailing slash.
std::string executableDirectory();

#endif
