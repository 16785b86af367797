// The connectors ahead of inject's own on an input port. An input reads
// its first connector only, as OpenRTM-aist's do, so a value injected
// behind another connector is never read: inject refuses such a port
// (refusalLine), or with --take-over removes the connectors ahead of its
// own while it runs and makes each again when it ends.
#ifndef RTCTL_TAKEOVER_H
#define RTCTL_TAKEOVER_H

#include <ostream>
#include <string>
#include <vector>

#include "Remote.h"

namespace rtctl {

// The line that refuses to inject behind connectors: it names them and
// how to free the port.
std::string refusalLine(const std::string& label, const std::vector<ConnectorFacts>& connectors);

// The connectors target holds, in its order; throws Failure naming it.
std::vector<ConnectorFacts> connectorsOf(Remote& remote, const PortHandle& target);

class TakeOver {
 public:
  // out gets a line per connector taken and given back, err a line per
  // connector that could not be made again.
  TakeOver(Remote& remote, const PortHandle& target, std::ostream& out, std::ostream& err);
  // Gives back what it holds, when giveBack has not.
  ~TakeOver();
  TakeOver(const TakeOver&) = delete;
  TakeOver& operator=(const TakeOver&) = delete;

  // Removes every connector ahead of connector own, until own is first;
  // throws Failure when it cannot.
  void clearAhead(const std::string& own);
  // Makes each connector removed again with its name, id, ports and
  // properties (but the object references of its last connection), in its
  // order, unless one with its id is there already (rtctl apply --watch
  // remakes a connector it keeps). 0, or 1 when one could not be made.
  int giveBack();

 private:
  // Throws Failure naming the port when connector cannot be made again.
  void giveBackOne(const RTC::ConnectorProfile& connector);

  Remote& m_remote;
  const PortHandle& m_target;
  std::ostream& m_out;
  std::ostream& m_err;
  std::vector<RTC::ConnectorProfile> m_taken;
};

}  // namespace rtctl

#endif
