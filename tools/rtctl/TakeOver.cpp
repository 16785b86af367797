#include "TakeOver.h"

#include "Connector.h"
#include "Links.h"
#include "Path.h"

namespace rtctl {
namespace {

// Connectors come ahead of inject's own only while others are making
// them at the same moment; a few rounds see to those.
constexpr int kClearingRounds = 3;

std::string connectorWords(const ConnectorFacts& connector) {
  std::string words = connector.name + " (id " + connector.id + ")";
  for (const std::string& peer : connector.peers) {
    words += " from " + peer;
  }
  return words;
}

// The connector as it was asked for: without the object references its
// ports added, which name the objects of that connection only.
RTC::ConnectorProfile remade(const RTC::ConnectorProfile& taken) {
  RTC::ConnectorProfile profile = taken;
  profile.properties.length(0);
  for (CORBA::ULong i = 0; i < taken.properties.length(); ++i) {
    const char* text = nullptr;
    const bool ior = (taken.properties[i].value >>= text) && std::string(text).rfind("IOR:", 0) == 0;
    if (!ior && !isReferenceKey(taken.properties[i].name.in())) {
      const CORBA::ULong at = profile.properties.length();
      profile.properties.length(at + 1);
      profile.properties[at] = taken.properties[i];
    }
  }
  return profile;
}

bool holds(Remote& remote, const PortHandle& target, const std::string& id) {
  for (const HeldConnector& held : heldConnectors(remote, target.port, target.facts.label, nullptr)) {
    if (held.id == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string refusalLine(const std::string& label, const std::vector<ConnectorFacts>& connectors) {
  std::string named;
  for (const ConnectorFacts& connector : connectors) {
    named += (named.empty() ? "" : ", ") + connectorWords(connector);
  }
  const std::string dis = connectors.size() == 1 ? "rtctl dis -i " + connectors[0].id + " " + label
                                                 : "rtctl dis " + label;
  return label + ": already fed by " + named +
         "; an input reads its first connector only, so injected values would not be read. "
         "Free the port (" + dis + ") or give --take-over";
}

std::vector<ConnectorFacts> connectorsOf(Remote& remote, const PortHandle& target) {
  return remote.port(parsePath(target.facts.label)).facts.connectors;
}

TakeOver::TakeOver(Remote& remote, const PortHandle& target, std::ostream& out, std::ostream& err)
    : m_remote(remote), m_target(target), m_out(out), m_err(err) {}

TakeOver::~TakeOver() { giveBack(); }

void TakeOver::clearAhead(const std::string& own) {
  const std::string& label = m_target.facts.label;
  for (int round = 0; round < kClearingRounds; ++round) {
    RTC::ConnectorProfileList_var held =
        m_remote.guarded(label, [&] { return m_target.port->get_connector_profiles(); });
    CORBA::ULong ahead = 0;
    while (ahead < held->length() && own != held[ahead].connector_id.in()) {
      ++ahead;
    }
    if (ahead == held->length()) {
      throw Failure(label + ": holds no connector " + own + " of inject's own any more");
    }
    if (ahead == 0) {
      return;
    }
    for (CORBA::ULong i = 0; i < ahead; ++i) {
      const std::string id = held[i].connector_id.in();
      disconnectPort(m_remote, m_target.port, label, id);
      m_taken.push_back(held[i]);
      m_out << "taken over: " << held[i].name.in() << " (id " << id << ") until inject ends"
            << std::endl;
    }
  }
  throw Failure(label + ": connectors keep coming ahead of inject's own");
}

int TakeOver::giveBack() {
  std::vector<RTC::ConnectorProfile> taken;
  taken.swap(m_taken);
  int status = 0;
  for (const RTC::ConnectorProfile& connector : taken) {
    try {
      giveBackOne(connector);
    } catch (const Failure& failure) {
      m_err << "rtctl: " << failure.what() << "\n";
      status = 1;
    }
  }
  return status;
}

void TakeOver::giveBackOne(const RTC::ConnectorProfile& connector) {
  const std::string& label = m_target.facts.label;
  const std::string id = connector.connector_id.in();
  const std::string words = std::string(connector.name.in()) + " (id " + id + ")";
  if (holds(m_remote, m_target, id)) {
    m_out << "back already: " << words << std::endl;
    return;
  }
  RTC::ConnectorProfile profile = remade(connector);
  const RTC::ReturnCode_t code =
      m_remote.guarded(label, [&] { return m_target.port->connect(profile); });
  if (code == RTC::RTC_OK) {
    m_out << "given back: " << words << std::endl;
  } else if (holds(m_remote, m_target, id)) {
    m_out << "back already: " << words << std::endl;
  } else {
    throw Failure(label + ": " + words + " could not be made again (" + codeName(code) + ")");
  }
}

}  // namespace rtctl
