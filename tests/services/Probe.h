// What the test host asks of a probe component: one command, one line back.
#ifndef SERVICES_TEST_PROBE_H
#define SERVICES_TEST_PROBE_H

#include <string>

class Probe {
 public:
  virtual ~Probe() {}
  // Returns the answer to command, one line without its end of line.
  virtual std::string probe(const std::string& command) = 0;
};

#endif
