// rtctl conf: list, read, change and activate a component's configuration
// sets (Conf.cpp says how).
#ifndef RTCTL_CONF_H
#define RTCTL_CONF_H

#include <ostream>

#include "CommandLine.h"
#include "Remote.h"

namespace rtctl {

int runConf(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace rtctl

#endif
