// The two ways a run of rtctl fails. Each carries the one line printed on
// standard error (after "rtctl: ").
#ifndef RTCTL_ERRORS_H
#define RTCTL_ERRORS_H

#include <stdexcept>
#include <string>

namespace rtctl {

// Something named on the command line could not be reached, found or
// changed: exit status 1.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command line itself is wrong: exit status 2, after the usage line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rtctl

#endif
