/*
 * Makes, lists and removes connectors by calling the ports' CORBA interface through
 * Remote::guarded. heldConnectors turns a port's profiles into plain HeldConnector values, and the
 * search for equivalent connectors and the check after connecting both build on it. Refusals
 * reported as return codes become Failure exceptions that carry the caller's label.
 */
#include "Links.h"

#include "Errors.h"

namespace rtctl {
namespace {

CORBA::Any stringAny(const std::string& text) {
  CORBA::Any any;
  any <<= text.c_str();
  return any;
}

std::string anyString(const CORBA::Any& value) {
  // The extracted pointer still belongs to the Any, so the text is copied before it is returned.
  const char* text = nullptr;
  return (value >>= text) ? std::string(text) : std::string();
}

}  // namespace

Properties nvProperties(const SDOPackage::NVList& list) {
  Properties properties;
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    properties.emplace_back(list[i].name.in(), anyString(list[i].value));
  }
  return properties;
}

std::vector<HeldConnector> heldConnectors(Remote& remote, RTC::PortService_ptr port,
                                          const std::string& label, RTC::PortService_ptr peer) {
  return remote.guarded(label, [&] {
    std::vector<HeldConnector> found;
    RTC::ConnectorProfileList_var held = port->get_connector_profiles();
    for (CORBA::ULong i = 0; i < held->length(); ++i) {
      HeldConnector connector{held[i].connector_id.in(), held[i].name.in(),
                              nvProperties(held[i].properties), false};
      // A nil peer skips this loop and leaves withPeer false.
      for (CORBA::ULong p = 0; p < held[i].ports.length() && !CORBA::is_nil(peer); ++p) {
        RTC::PortService_ptr end = held[i].ports[p];
        // Two references to one object can be different pointers, so they are compared with
        // _is_equivalent.
        connector.withPeer = connector.withPeer || (!CORBA::is_nil(end) && peer->_is_equivalent(end));
      }
      found.push_back(std::move(connector));
    }
    return found;
  });
}

std::vector<HeldConnector> equivalentConnectors(Remote& remote, RTC::PortService_ptr port,
                                                const std::string& label,
                                                RTC::PortService_ptr peer,
                                                const Properties& wanted) {
  std::vector<HeldConnector> found;
  for (HeldConnector& connector : heldConnectors(remote, port, label, peer)) {
    if (connector.withPeer && equivalentProperties(wanted, connector.properties)) {
      // Moving is fine here: the loop runs over a temporary list that nobody else sees.
      found.push_back(std::move(connector));
    }
  }
  return found;
}

// Ports and labels run in parallel, and the first two labels are read unconditionally, so callers
// pass at least two of each.
std::string connectPorts(Remote& remote, const std::vector<RTC::PortService_ptr>& ports,
                         const std::vector<std::string>& labels, const ConnectorPlan& plan) {
  RTC::ConnectorProfile profile;
  profile.name = plan.name.c_str();
  profile.connector_id = plan.id.c_str();
  profile.ports.length(static_cast<CORBA::ULong>(ports.size()));
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // The sequence element releases its reference when the profile goes, so it gets a duplicate
    // and the caller keeps its own.
    profile.ports[static_cast<CORBA::ULong>(i)] = RTC::PortService::_duplicate(ports[i]);
  }
  profile.properties.length(static_cast<CORBA::ULong>(plan.properties.size()));
  for (std::size_t i = 0; i < plan.properties.size(); ++i) {
    profile.properties[static_cast<CORBA::ULong>(i)].name = plan.properties[i].first.c_str();
    profile.properties[static_cast<CORBA::ULong>(i)].value = stringAny(plan.properties[i].second);
  }
  const std::string subject = labels[0] + " and " + labels[1];
  const RTC::ReturnCode_t code =
      remote.guarded(subject, [&] { return ports[0]->connect(profile); });
  if (code != RTC::RTC_OK) {
    throw Failure(subject + ": connection refused (" + codeName(code) + ")");
  }
  // connect takes the profile as an in-out argument, so the id is read back from it and may differ
  // from plan.id.
  const std::string id = profile.connector_id.in();
  // RTC_OK alone is not taken as proof: each port is asked for its connectors again. The peer is
  // nil because only the ids matter here.
  for (std::size_t i = 0; i < ports.size(); ++i) {
    bool holds = false;
    for (const HeldConnector& held : heldConnectors(remote, ports[i], labels[i], nullptr)) {
      holds = holds || held.id == id;
    }
    if (!holds) {
      throw Failure(labels[i] + ": reported connected, but holds no connector " + id);
    }
  }
  return id;
}

void disconnectPort(Remote& remote, RTC::PortService_ptr port, const std::string& label,
                    const std::string& id) {
  const RTC::ReturnCode_t code =
      remote.guarded(label, [&] { return port->disconnect(id.c_str()); });
  // This code is read as an unknown id and gets its own message; other failures show the code's
  // name.
  if (code == RTC::BAD_PARAMETER) {
    throw Failure(label + ": no connector " + id);
  }
  if (code != RTC::RTC_OK) {
    throw Failure(label + ": disconnecting " + id + " failed (" + codeName(code) + ")");
  }
}

std::string connectorText(const HeldConnector& connector) {
  return connector.name + " (id " + connector.id + ")";
}

}  // namespace rtctl
