// The benchmarks' own options and the pieces shared by their files.
#ifndef QUORVEX_BENCH_BENCHOPTIONS_H
#define QUORVEX_BENCH_BENCHOPTIONS_H

#include <fstream>
#include <iostream>
#include <map>
#include <string>

// Set from the command line before the benchmarks run:
//   --quorvex_periodic_seconds=S   length of the periodic-context run (3)
//   --quorvex_requests=N           requests of the memory run (10000)
//   --quorvex_flood_rounds=N       rounds of the input flood (60)
struct BenchOptions {
  double periodicSeconds = 3.0;
  long requests = 10000;
  long floodRounds = 60;
};

BenchOptions& benchOptions();

// While it lives, the component's lines on standard output and standard
// error go to /dev/null: the component flushes every line, and a terminal
// or a pipe would measure the reader rather than the component. Each line
// is still formatted and written.
class SilenceComponent {
 public:
  SilenceComponent();
  ~SilenceComponent();
  SilenceComponent(const SilenceComponent&) = delete;
  SilenceComponent& operator=(const SilenceComponent&) = delete;

 private:
  std::ofstream m_null;
  std::streambuf* m_out;
  std::streambuf* m_err;
};

// The measurements that run in a process of their own: this executable
// started again with --quorvex_child=NAME and the options above. A child
// writes "key value" lines on its standard output.
typedef std::map<std::string, double> ChildFigures;

// Runs the child; fills figures (plus "max_rss_kib", the child's peak
// resident memory). Returns an error text, empty on success.
std::string runChild(const std::string& name, ChildFigures& figures);

// Child entry points; each returns the process's exit status.
int periodicChild();
int floodChild();
int requestsChild();

// Writes one "key value" line of a child's figures.
void reportFigure(const char* key, double value);

// Ends the provider processes the polling benchmarks started.
void stopProviderProcesses();
// Ends the peer processes the transport benchmarks started.
void stopTransportPeers();

#endif
