// A data port of rtctl's own, joined to one port of a component for as
// long as print or inject runs: an input that a component's output pushes
// its values to, or an output that pushes values to a component's input.
// Both are served by rtctl's ORB and listed in the connector beside the
// component's port, as a port of another component would be.
#ifndef RTCTL_PRIVATEPORT_H
#define RTCTL_PRIVATEPORT_H

#include <chrono>
#include <memory>
#include <string>

#include <DataPort.hh>

#include "DataValue.h"
#include "Remote.h"

namespace rtctl {

class PrivatePort {
 public:
  enum class Role { Input, Output };

  // Connects a private port of role to target (an output port for Input, an
  // input port for Output). Throws Failure when the component refuses.
  PrivatePort(Remote& remote, const PortHandle& target, Role role);
  // Disconnects, when close has not.
  ~PrivatePort();
  PrivatePort(const PrivatePort&) = delete;
  PrivatePort& operator=(const PrivatePort&) = delete;

  // Input: the next value, waiting up to wait; false when none came.
  bool next(Octets& value, std::chrono::milliseconds wait);
  // Input: true once the component's side ended the connection.
  bool droppedByPeer() const;
  // Output: one value to the component's input, and its answer.
  OpenRTM::PortStatus put(const Octets& value);

  // Removes the connection from the component's port and takes the private
  // port down; "" when done, else why the component's port could not be
  // told (the connection goes when the component next finds rtctl gone).
  std::string close();
  // The connector's id, as the component's port gave it.
  const std::string& id() const { return m_id; }

  struct Shared;

 private:
  Remote& m_remote;
  PortHandle m_target;
  std::shared_ptr<Shared> m_shared;
  std::string m_id;
  bool m_open = false;
};

}  // namespace rtctl

#endif
