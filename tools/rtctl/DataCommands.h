// print and inject: a component's port data from and to the command line.
#ifndef RTCTL_DATACOMMANDS_H
#define RTCTL_DATACOMMANDS_H

#include <ostream>

#include "CommandLine.h"
#include "Remote.h"

namespace rtctl {

// print PATH:PORT [-n N] [--save DIR]: every value an output port writes, a
// line each, until N were shown (0: until Ctrl-C); image sets also as PNG
// files in DIR.
int runPrint(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err);

// inject PATH:PORT VALUE [-r HZ] [-n N]: N values (default 1; 0: until
// Ctrl-C) made from VALUE to an input port, HZ a second (default 1).
int runInject(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace rtctl

#endif
