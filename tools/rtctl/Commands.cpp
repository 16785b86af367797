#include "Commands.h"

#include <functional>

#include "Conf.h"
#include "Connector.h"
#include "Errors.h"
#include "Report.h"

namespace rtctl {
namespace {

// Runs each for every operand: one failure is thrown as it is, several are
// reported on err one line each.
int forEach(const Arguments& args, std::ostream& err,
            const std::function<void(const std::string& operand)>& each) {
  if (args.operands.size() == 1) {
    each(args.operands[0]);
    return 0;
  }
  int status = 0;
  for (const std::string& operand : args.operands) {
    try {
      each(operand);
    } catch (const Failure& failure) {
      err << "rtctl: " << failure.what() << "\n";
      status = 1;
    }
  }
  return status;
}

int handleOption(const Arguments& args) { return parseHandle(args.value("context", "0")); }

int runLs(Remote& remote, const Arguments& args, std::ostream& out, std::ostream&) {
  const Path path = parsePath(args.operands.empty() ? "/localhost" : args.operands[0]);
  out << formatListing(remote.entries(path, args.has("recursive")));
  return 0;
}

int runCat(Remote& remote, const Arguments& args, std::ostream& out, std::ostream&) {
  const Path path = parsePath(args.operands[0]);
  if (!path.portName.empty()) {
    out << formatPort(remote.port(path).facts, args.has("long"));
    return 0;
  }
  RTC::RTObject_var rtc = remote.component(path);
  out << formatComponent(remote.componentFacts(path, rtc), args.has("long"));
  return 0;
}

CORBA::Any stringAny(const std::string& text) {
  CORBA::Any any;
  any <<= text.c_str();
  return any;
}

bool holdsConnector(Remote& remote, const PortHandle& port, const std::string& id) {
  return remote.guarded(port.facts.label, [&] {
    RTC::ConnectorProfileList_var held = port.port->get_connector_profiles();
    for (CORBA::ULong i = 0; i < held->length(); ++i) {
      if (id == held[i].connector_id.in()) {
        return true;
      }
    }
    return false;
  });
}

int runCon(Remote& remote, const Arguments& args, std::ostream& out, std::ostream&) {
  Properties requested;
  for (const std::string& text : args.values("property")) {
    requested.push_back(parseProperty(text));
  }
  std::vector<PortHandle> ports;
  std::vector<PortFacts> facts;
  for (const std::string& operand : args.operands) {
    ports.push_back(remote.port(parsePath(operand)));
    facts.push_back(ports.back().facts);
  }
  const ConnectorPlan plan = planConnector(facts, args.value("name"), args.value("id"), requested);

  RTC::ConnectorProfile profile;
  profile.name = plan.name.c_str();
  profile.connector_id = plan.id.c_str();
  profile.ports.length(static_cast<CORBA::ULong>(ports.size()));
  for (std::size_t i = 0; i < ports.size(); ++i) {
    profile.ports[static_cast<CORBA::ULong>(i)] = RTC::PortService::_duplicate(ports[i].port);
  }
  profile.properties.length(static_cast<CORBA::ULong>(plan.properties.size()));
  for (std::size_t i = 0; i < plan.properties.size(); ++i) {
    profile.properties[static_cast<CORBA::ULong>(i)].name = plan.properties[i].first.c_str();
    profile.properties[static_cast<CORBA::ULong>(i)].value = stringAny(plan.properties[i].second);
  }
  const std::string subject = args.operands[0] + " and " + args.operands[1];
  const RTC::ReturnCode_t code =
      remote.guarded(subject, [&] { return ports[0].port->connect(profile); });
  if (code != RTC::RTC_OK) {
    throw Failure(subject + ": connection refused (" + codeName(code) + ")");
  }
  const std::string id = profile.connector_id.in();
  for (const PortHandle& port : ports) {
    if (!holdsConnector(remote, port, id)) {
      throw Failure(port.facts.label + ": reported connected, but holds no connector " + id);
    }
  }
  out << id << "\n";
  return 0;
}

void disconnect(Remote& remote, const PortHandle& port, const std::string& id) {
  const RTC::ReturnCode_t code =
      remote.guarded(port.facts.label, [&] { return port.port->disconnect(id.c_str()); });
  if (code == RTC::BAD_PARAMETER) {
    throw Failure(port.facts.label + ": no connector " + id);
  }
  if (code != RTC::RTC_OK) {
    throw Failure(port.facts.label + ": disconnecting " + id + " failed (" + codeName(code) + ")");
  }
}

int runDis(Remote& remote, const Arguments& args, std::ostream&, std::ostream& err) {
  const PortHandle port = remote.port(parsePath(args.operands[0]));
  if (args.has("id")) {
    if (args.operands.size() != 1) {
      throw UsageError("dis --id takes one port");
    }
    disconnect(remote, port, args.value("id"));
    return 0;
  }
  std::vector<std::string> ids;
  if (args.operands.size() == 1) {
    for (const ConnectorFacts& connector : port.facts.connectors) {
      ids.push_back(connector.id);
    }
  } else {
    const PortHandle other = remote.port(parsePath(args.operands[1]));
    remote.guarded(port.facts.label, [&] {
      RTC::ConnectorProfileList_var held = port.port->get_connector_profiles();
      for (CORBA::ULong i = 0; i < held->length(); ++i) {
        for (CORBA::ULong p = 0; p < held[i].ports.length(); ++p) {
          if (other.port->_is_equivalent(held[i].ports[p])) {
            ids.push_back(held[i].connector_id.in());
            break;
          }
        }
      }
    });
    if (ids.empty()) {
      throw Failure(args.operands[0] + " and " + args.operands[1] + " are not connected");
    }
  }
  int status = 0;
  for (const std::string& id : ids) {
    try {
      disconnect(remote, port, id);
    } catch (const Failure& failure) {
      if (ids.size() == 1) {
        throw;
      }
      err << "rtctl: " << failure.what() << "\n";
      status = 1;
    }
  }
  return status;
}

// act, deact and reset: one operation of the selected context.
struct StateChange {
  const char* verb;
  RTC::ReturnCode_t (*operation)(RTC::ExecutionContext_ptr ec, RTC::LightweightRTObject_ptr rtc);
  bool waitsForTick;  // the context answers once its next tick has carried it out
};

int changeState(Remote& remote, const Arguments& args, std::ostream& err,
                const StateChange& change) {
  const int handle = handleOption(args);
  return forEach(args, err, [&](const std::string& operand) {
    const Path path = parsePath(operand);
    RTC::RTObject_var rtc = remote.component(path);
    RTC::ExecutionContext_var ec = remote.context(path, rtc, handle);
    if (change.waitsForTick) {
      remote.allowTicks(path, ec);
    }
    const RTC::ReturnCode_t code =
        remote.guarded(path.text, [&] { return change.operation(ec, rtc); });
    if (code != RTC::RTC_OK) {
      throw Failure(path.text + ": " + change.verb + " refused (" + codeName(code) + ")");
    }
  });
}

int runAct(Remote& remote, const Arguments& args, std::ostream&, std::ostream& err) {
  return changeState(remote, args, err,
                     {"activation",
                      [](RTC::ExecutionContext_ptr ec, RTC::LightweightRTObject_ptr rtc) {
                        return ec->activate_component(rtc);
                      },
                      false});
}

int runDeact(Remote& remote, const Arguments& args, std::ostream&, std::ostream& err) {
  return changeState(remote, args, err,
                     {"deactivation",
                      [](RTC::ExecutionContext_ptr ec, RTC::LightweightRTObject_ptr rtc) {
                        return ec->deactivate_component(rtc);
                      },
                      true});
}

int runReset(Remote& remote, const Arguments& args, std::ostream&, std::ostream& err) {
  return changeState(remote, args, err,
                     {"reset",
                      [](RTC::ExecutionContext_ptr ec, RTC::LightweightRTObject_ptr rtc) {
                        return ec->reset_component(rtc);
                      },
                      true});
}

int runState(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err) {
  const int handle = handleOption(args);
  const bool several = args.operands.size() > 1;
  return forEach(args, err, [&](const std::string& operand) {
    const Path path = parsePath(operand);
    RTC::RTObject_var rtc = remote.component(path);
    RTC::ExecutionContext_var ec = remote.context(path, rtc, handle);
    const RTC::LifeCycleState state =
        remote.guarded(path.text, [&] { return ec->get_component_state(rtc); });
    out << (several ? path.text + "  " : std::string()) << stateName(state) << "\n";
  });
}

int runExit(Remote& remote, const Arguments& args, std::ostream&, std::ostream& err) {
  return forEach(args, err, [&](const std::string& operand) {
    const Path path = parsePath(operand);
    RTC::RTObject_var rtc = remote.component(path);
    RTC::ReturnCode_t code = RTC::RTC_OK;
    try {
      code = rtc->exit();
    } catch (const CORBA::COMM_FAILURE& lost) {
      // A process that ends with its last component may close the
      // connection before it answers; the component is gone then, which is
      // what was asked.
      if (!vanished(rtc)) {
        throw Failure(path.text + ": " + describe(lost, remote.bound()));
      }
    } catch (const CORBA::SystemException& error) {
      throw Failure(path.text + ": " + describe(error, remote.bound()));
    }
    if (code != RTC::RTC_OK) {
      throw Failure(path.text + ": exit refused (" + codeName(code) + ")");
    }
  });
}

}  // namespace

// clang-format off
// letter  long name     value         help
constexpr std::array<Option, 1> kLsOptions{{
    {'R',  "recursive",  nullptr,      "list the tree below the context"},
}};
constexpr std::array<Option, 1> kCatOptions{{
    {'l',  "long",       nullptr,      "with every property"},
}};
constexpr std::array<Option, 3> kConOptions{{
    {'n',  "name",       "NAME",       "the connector's name (default <port>_<port>)"},
    {'i',  "id",         "ID",         "the connector's id (default: the port assigns one)"},
    {'p',  "property",   "KEY=VALUE",  "a connector property, e.g. dataport.interface_type=corba_cdr"},
}};
constexpr std::array<Option, 1> kDisOptions{{
    {'i',  "id",         "ID",         "only the connector with this id (one port)"},
}};
constexpr std::array<Option, 1> kConfOptions{{
    {'s',  "set",        "SET",        "the configuration set (default: the active one)"},
}};
constexpr std::array<Option, 1> kContextOptions{{
    {'e',  "context",    "HANDLE",     "the execution context's handle (default 0, the own one)"},
}};

const std::array<Command, kCommandCount> kCommands{{
  // name   options          synopsis                                          operands (min, max)  run
  //        summary
  {"ls",    kLsOptions,      "[-R] [PATH]",                                      0, 1,          runLs,
            "list a context (default /localhost), -R the tree below it"},
  {"cat",   kCatOptions,     "[-l] PATH[:PORT]",                                 1, 1,          runCat,
            "show a component's or a port's profile, -l with properties"},
  {"con",   kConOptions,     "[-n NAME] [-i ID] [-p KEY=VALUE]... PORT PORT",    2, 2,          runCon,
            "connect two ports; prints the connector id"},
  {"dis",   kDisOptions,     "[-i ID] PORT [PORT]",                              1, 2,          runDis,
            "disconnect a port (from one peer, or one connector)"},
  {"act",   kContextOptions, "[-e HANDLE] PATH...",                              1, kUnlimited, runAct,
            "activate components in a context (default 0, their own)"},
  {"deact", kContextOptions, "[-e HANDLE] PATH...",                              1, kUnlimited, runDeact,
            "deactivate components"},
  {"reset", kContextOptions, "[-e HANDLE] PATH...",                              1, kUnlimited, runReset,
            "reset components in the Error state"},
  {"state", kContextOptions, "[-e HANDLE] PATH...",                              1, kUnlimited, runState,
            "print components' states"},
  {"exit",  {},              "PATH...",                                          1, kUnlimited, runExit,
            "make components exit"},
  {"conf",  kConfOptions,    "[-s SET] PATH [get PARAM | set PARAM VALUE | act SET]", 1, 4,   runConf,
            "list a component's configuration sets, read or change a value, activate a set"},
}};
// clang-format on

const Command* findCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) {
      return &command;
    }
  }
  return nullptr;
}

}  // namespace rtctl
