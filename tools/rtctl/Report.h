// The text rtctl prints. Nothing here talks to the network.
//
// ls, one line per binding, sorted by name; contexts end in '/', and in a
// recursive listing their bindings follow, indented by two spaces:
//
//   host.host_cxt/
//     Camera0.rtc   Active
//     Gone0.rtc     Zombie: not reachable (TRANSIENT)
//     manager.mgr   Manager
//
// cat, the component's profile, its execution contexts (handle, owned or
// participating, running or stopped, kind, rate, the component's state
// there) and its ports (name, type, data type; below each its interfaces and
// its connectors: name, id and the other ports). The long form adds every
// property of the component, of each port and of each connector.
#ifndef RTCTL_REPORT_H
#define RTCTL_REPORT_H

#include <string>
#include <vector>

#include "Facts.h"

namespace rtctl {

std::string formatListing(const std::vector<EntryFacts>& entries);

std::string formatComponent(const ComponentFacts& component, bool detailed);

// One port's block, as cat shows it for a path that names the port.
std::string formatPort(const PortFacts& port, bool detailed);

// conf, every set of a component in its order, the active one marked, with
// its parameters indented below it:
//
//   default  (active)
//     gain   1.5
//     label  left
//   mode0
//     gain   3
std::string formatConfiguration(const std::vector<ConfigSetFacts>& sets,
                                const std::string& activeId);

// A rate as people write it: "10 Hz", "1000 Hz", "0.5 Hz".
std::string formatRate(double hz);

}  // namespace rtctl

#endif
