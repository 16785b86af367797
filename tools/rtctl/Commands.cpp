/*
 * Carries out rtctl's subcommands. A run function turns its operands into paths, has Remote
 * resolve them to live objects, then prints to out or reports failures on err. The table near the
 * end ties a command's name to its options, operand limits and function, and findCommand looks up
 * a row. The functions index operands without counting them, so a row's minimum and maximum must
 * be applied before its function is called. Commands on several components share forEach, while
 * apply, start and stop share the profile loading and a SystemKeeper. The only state that changes
 * between calls is the stop flag, set by signals during apply --watch.
 */
#include "Commands.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "Conf.h"
#include "Connector.h"
#include "DataCommands.h"
#include "Errors.h"
#include "Links.h"
#include "Report.h"
#include "System.h"

namespace rtctl {
namespace {

// Runs each for every operand: one failure is thrown as it is, several are
// reported on err one line each.
int forEach(const Arguments& args, std::ostream& err,
            const std::function<void(const std::string& operand)>& each) {
  // The exception of a lone operand passes straight to the caller, so the 0 below is reached only
  // on success.
  if (args.operands.size() == 1) {
    each(args.operands[0]);
    return 0;
  }
  // Only Failure is caught in this loop; any other kind of exception ends it and leaves the
  // remaining operands untouched. One failed operand is enough for status 1, and later successes
  // do not reset it.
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

// The default "0" goes through the same parser as a given handle. Callers read the handle before
// their loop, so a malformed one is refused before any component is contacted.
int handleOption(const Arguments& args) { return parseHandle(args.value("context", "0")); }

// What ls lists without a path: the name server RTCTL_NAMESERVER names
// (host[:port]), else the one on localhost.
std::string defaultContext() {
  // A variable that is set but empty counts as unset. With RTCTL_NAMESERVER=robot:2810 the result
  // is "/robot:2810", a path in the same form as one typed by the user.
  const char* server = std::getenv("RTCTL_NAMESERVER");
  return server != nullptr && *server != '\0' ? std::string("/") + server : "/localhost";
}

int runLs(Remote& remote, const Arguments& args, std::ostream& out, std::ostream&) {
  const Path path = parsePath(args.operands.empty() ? defaultContext() : args.operands[0]);
  out << formatListing(remote.entries(path, args.has("recursive")));
  return 0;
}

int runCat(Remote& remote, const Arguments& args, std::ostream& out, std::ostream&) {
  const Path path = parsePath(args.operands[0]);
  // A port name in the path decides what is shown: the port's facts alone, or else the whole
  // component's.
  if (!path.portName.empty()) {
    out << formatPort(remote.port(path).facts, args.has("long"));
    return 0;
  }
  RTC::RTObject_var rtc = remote.component(path);
  out << formatComponent(remote.componentFacts(path, rtc), args.has("long"));
  return 0;
}

// The dataport.* keys the user gave: those an existing connector must match
// to count as the same (a key left out matches any value).
Properties askedDataKeys(const Properties& requested) {
  Properties asked;
  for (const auto& entry : requested) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: "dataport.interface_type" is kept, "x.dataport.y" is not.
    if (entry.first.rfind("dataport.", 0) == 0) {
      asked.push_back(entry);
    }
  }
  return asked;
}

// Everything that can refuse the request comes before the one call that changes anything: the
// properties are parsed, both ports resolved, the plan made and existing connectors compared, and
// only then are the ports connected.
int runCon(Remote& remote, const Arguments& args, std::ostream& out, std::ostream&) {
  Properties requested;
  for (const std::string& text : args.values("property")) {
    requested.push_back(parseProperty(text));
  }
  // The two vectors run in parallel, in operand order. ports owns the object references that in()
  // merely lends to connectPorts below, so it has to live until that call returns.
  std::vector<PortHandle> ports;
  std::vector<PortFacts> facts;
  for (const std::string& operand : args.operands) {
    ports.push_back(remote.port(parsePath(operand)));
    facts.push_back(ports.back().facts);
  }
  const ConnectorPlan plan = planConnector(facts, args.value("name"), args.value("id"), requested);
  // The comparison uses only the dataport keys the user typed, not the defaults the plan filled
  // in. Without any -p, a connector between the two ports is therefore not ruled out for having
  // another dataflow type than the planned push.
  if (!args.has("allow-dup")) {
    const std::vector<HeldConnector> same =
        equivalentConnectors(remote, ports[0].port, facts[0].label, ports[1].port,
                             askedDataKeys(requested));
    if (!same.empty()) {
      throw Failure(args.operands[0] + " and " + args.operands[1] + ": already connected by " +
                    connectorText(same.front()) + "; --allow-dup adds another");
    }
  }
  out << connectPorts(remote, {ports[0].port.in(), ports[1].port.in()},
                      {facts[0].label, facts[1].label}, plan)
      << "\n";
  return 0;
}

// The ids of the connectors to remove: every one of a lone port, the one
// asked for, or those between two ports (several only with --all).
std::vector<std::string> connectorsToRemove(Remote& remote, const Arguments& args,
                                            const PortHandle& port) {
  // A given id wins over both --all and a second operand, which is then not even resolved. The id
  // is not looked up here; a wrong one shows only when the disconnection is tried.
  if (args.has("id")) {
    return {args.value("id")};
  }
  std::vector<std::string> ids;
  // A lone port without connectors gives an empty list, and runDis then does nothing and returns
  // 0. For a pair of ports, an empty list is a failure instead.
  if (args.operands.size() == 1) {
    for (const ConnectorFacts& connector : port.facts.connectors) {
      ids.push_back(connector.id);
    }
    return ids;
  }
  const PortHandle other = remote.port(parsePath(args.operands[1]));
  std::string listing;
  for (const HeldConnector& held :
       heldConnectors(remote, port.port, port.facts.label, other.port)) {
    // The list can also hold connectors of the first port that do not reach the other one; those
    // must be skipped, or dis would cut links to third ports.
    if (held.withPeer) {
      ids.push_back(held.id);
      listing += "\n  " + connectorText(held);
    }
  }
  const std::string pair = args.operands[0] + " and " + args.operands[1];
  if (ids.empty()) {
    throw Failure(pair + " are not connected");
  }
  // The listing gathered above goes into the message, so the user can pick an id from it.
  if (ids.size() > 1 && !args.has("all")) {
    throw Failure(pair + " are joined by " + std::to_string(ids.size()) +
                  " connectors; give -i ID for one or --all:" + listing);
  }
  return ids;
}

int runDis(Remote& remote, const Arguments& args, std::ostream&, std::ostream& err) {
  const PortHandle port = remote.port(parsePath(args.operands[0]));
  // All ids are collected before the first disconnection, so removing connectors cannot disturb
  // the loop. Each is removed through the first port only.
  const std::vector<std::string> ids = connectorsToRemove(remote, args, port);
  int status = 0;
  for (const std::string& id : ids) {
    try {
      disconnectPort(remote, port.port, port.facts.label, id);
    } catch (const Failure& failure) {
      // The same convention as in forEach: a single failure is thrown on, while one of several is
      // reported and the rest are still tried.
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
  // Despite its name this is a noun, made to fit the message "PATH: activation refused (...)".
  const char* verb;
  // A plain function pointer, so the lambdas that fill it may capture nothing; the context and
  // component arrive as arguments.
  RTC::ReturnCode_t (*operation)(RTC::ExecutionContext_ptr ec, RTC::LightweightRTObject_ptr rtc);
  bool waitsForTick;  // the context answers once its next tick has carried it out
};

// Shared body of act, deact and reset. For each operand it resolves the component, finds the
// context with the chosen handle there, and runs the operation under remote.guarded. A refusal
// comes back as a return code rather than an exception, so it is turned into Failure here for
// forEach to report or pass on.
int changeState(Remote& remote, const Arguments& args, std::ostream& err,
                const StateChange& change) {
  const int handle = handleOption(args);
  return forEach(args, err, [&](const std::string& operand) {
    const Path path = parsePath(operand);
    RTC::RTObject_var rtc = remote.component(path);
    RTC::ExecutionContext_var ec = remote.context(path, rtc, handle);
    // This has to come before the operation, because the operation's own call is the one that
    // waits for the tick. deact and reset ask for it, act does not.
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
  // With one operand the state stands alone on its line; with more, the path goes in front, since
  // an operand that fails leaves no line on out and position alone would not tell which state
  // belongs to which component.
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
    // Starts as RTC_OK so that a connection lost because the component has gone passes the check
    // after the handlers and counts as success.
    RTC::ReturnCode_t code = RTC::RTC_OK;
    try {
      // Called directly, not through remote.guarded, so that COMM_FAILURE reaches the handler
      // below. That handler must stay ahead of the one for SystemException, its base class, which
      // would otherwise take the exception first.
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

std::string readFile(const std::string& name) {
  std::ostringstream text;
  if (name == "-") {
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    throw Failure(name + ": cannot be read");
  }
  // Inserting an empty file sets the failbit of text because no character is copied, but str()
  // still returns the empty string, so an empty file is not an error here.
  text << in.rdbuf();
  return text.str();
}

// Writes text beside name first and then puts it in place, so that a
// failure leaves no half file behind.
void writeFile(const std::string& name, const std::string& text, std::ostream& out) {
  if (name == "-") {
    out << text;
    return;
  }
  // The partial file sits in the target's own directory, which keeps the rename within one file
  // system.
  const std::string partial = name + ".part";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << text;
    // Closed by hand before the test, because buffered text may reach the disk only now; a full
    // disk could otherwise go unnoticed until the destructor, which reports nothing.
    file.close();
    if (!file) {
      std::remove(partial.c_str());
      throw Failure(name + ": cannot be written");
    }
  }
  if (std::rename(partial.c_str(), name.c_str()) != 0) {
    std::remove(partial.c_str());
    throw Failure(name + ": cannot be written");
  }
}

SystemProfile loadProfile(const Arguments& args) {
  const std::string& name = args.operands[0];
  const std::string text = readFile(name);
  // --yaml settles the format without looking at the text; otherwise detectFormat judges by the
  // content, not by the file's extension.
  const ProfileFormat format = args.has("yaml") ? ProfileFormat::Yaml : detectFormat(text);
  return readProfile(text, format, name);
}

// Shared by apply, start and stop. The tables of start and stop list neither --interval nor
// --no-start, so for these two start is true and the interval keeps the default of SystemOptions.
SystemOptions systemOptions(const Arguments& args) {
  SystemOptions options;
  options.dryRun = args.has("dry-run");
  options.start = !args.has("no-start");
  options.nameServer = args.value("name-server");
  if (args.has("interval")) {
    options.interval = parseSeconds(args.value("interval"));
  }
  // A slash means that a path was given, such as "/localhost" or "host/context", where only a
  // server is wanted.
  if (options.nameServer.find('/') != std::string::npos) {
    throw UsageError("--name-server takes HOST[:PORT]");
  }
  return options;
}

int runSave(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err) {
  // The first operand is the file to write, the rest are the paths to search. The iterator
  // arithmetic relies on the table's minimum of one operand.
  std::vector<std::string> paths(args.operands.begin() + 1, args.operands.end());
  if (paths.empty()) {
    paths.push_back("/localhost");
  }
  bool complete = true;
  const SystemProfile profile = captureSystem(remote, paths, err, complete);
  // Checked before writeFile, so an existing file is not replaced by an empty profile.
  if (profile.components.empty()) {
    throw Failure("no component found under " + paths[0] + "; nothing saved");
  }
  writeFile(args.operands[0],
            writeProfile(profile, args.has("yaml") ? ProfileFormat::Yaml : ProfileFormat::Xml),
            out);
  // An incomplete capture is still written, but the exit status tells that something is missing.
  return complete ? 0 : 1;
}

std::atomic<bool> gStopRequested{false};

// Only stores to the lock-free flag, as little else is allowed in a signal handler; the watch loop
// is handed the flag and does the stopping. The C linkage is what std::signal expects of a
// portable handler.
extern "C" void requestStop(int) { gStopRequested = true; }

int runApply(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err) {
  const SystemOptions options = systemOptions(args);
  // Refused before the profile is read, so the contradiction is reported even if the file is bad
  // too.
  if (args.has("watch") && options.dryRun) {
    throw UsageError("--watch changes what it finds; --dry-run only prints");
  }
  const SystemProfile profile = loadProfile(args);
  SystemKeeper keeper(remote, profile, options, out, err);
  if (!args.has("watch")) {
    return keeper.apply() ? 0 : 1;
  }
  static_assert(std::atomic<bool>::is_always_lock_free, "a flag a signal handler may set");
  // Installed on the watch path only, and before the loop starts, so that an early Ctrl-C is
  // already recorded in the flag. A single apply leaves signal handling as it was.
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);
  keeper.watch(gStopRequested);
  return 0;
}

int runStart(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err) {
  const SystemProfile profile = loadProfile(args);
  SystemKeeper keeper(remote, profile, systemOptions(args), out, err);
  return keeper.start() ? 0 : 1;
}

int runStop(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err) {
  const SystemProfile profile = loadProfile(args);
  SystemKeeper keeper(remote, profile, systemOptions(args), out, err);
  return keeper.stop() ? 0 : 1;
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
// runCon collects every -p, whereas of repeated -n or -i only the last one counts.
constexpr std::array<Option, 4> kConOptions{{
    {'n',  "name",       "NAME",       "the connector's name (default <port>_<port>)"},
    {'i',  "id",         "ID",         "the connector's id (default: the port assigns one)"},
    {'p',  "property",   "KEY=VALUE",  "a connector property, e.g. dataport.interface_type=corba_cdr"},
    {'\0', "allow-dup",  nullptr,      "connect even when an equivalent connector joins the ports"},
}};
constexpr std::array<Option, 2> kDisOptions{{
    {'i',  "id",         "ID",         "only the connector with this id"},
    {'\0', "all",        nullptr,      "every connector between the two ports"},
}};
constexpr std::array<Option, 1> kConfOptions{{
    {'s',  "set",        "SET",        "the configuration set (default: the active one)"},
}};
constexpr std::array<Option, 1> kSaveOptions{{
    {'\0', "yaml",        nullptr,      "write YAML (default XML)"},
}};
constexpr std::array<Option, 6> kApplyOptions{{
    {'\0', "dry-run",     nullptr,      "print what would change, change nothing"},
    {'\0', "watch",       nullptr,      "stay and keep the system in place until Ctrl-C"},
    {'\0', "interval",    "SECONDS",    "between the checks of --watch (default 1)"},
    {'\0', "no-start",    nullptr,      "activate nothing"},
    {'\0', "yaml",        nullptr,      "read YAML (default: as the file looks)"},
    {'\0', "name-server", "HOST[:PORT]", "in place of the one each component's path names"},
}};
constexpr std::array<Option, 3> kStartOptions{{
    {'\0', "dry-run",     nullptr,      "print what would change, change nothing"},
    {'\0', "yaml",        nullptr,      "read YAML (default: as the file looks)"},
    {'\0', "name-server", "HOST[:PORT]", "in place of the one each component's path names"},
}};
constexpr std::array<Option, 2> kPrintOptions{{
    {'n',  "count",      "N",          "end after N values (default 0: until Ctrl-C)"},
    {'\0', "save",       "DIR",        "also write image sets as PNG files into DIR"},
}};
constexpr std::array<Option, 3> kInjectOptions{{
    {'n',  "count",      "N",          "write N values (default 1; 0: until Ctrl-C)"},
    {'r',  "rate",       "HZ",         "values a second (default 1)"},
    {'\0', "take-over",  nullptr,      "remove the port's connectors while it runs, then remake them"},
}};
// Used by act, deact, reset and state; the long name must stay "context", the key handleOption
// reads.
constexpr std::array<Option, 1> kContextOptions{{
    {'e',  "context",    "HANDLE",     "the execution context's handle (default 0, the own one)"},
}};

// Each row's OptionList holds just a pointer and a count, which works because the arrays above
// have static storage. kCommandCount must follow the number of rows: one row too many does not
// compile, but one too few leaves a last row whose null name findCommand would compare.
const std::array<Command, kCommandCount> kCommands{{
  // name   options          synopsis                                          operands (min, max)  run
  //        summary
  {"ls",    kLsOptions,      "[-R] [PATH]",                                      0, 1,          runLs,
            "list a context (default /$RTCTL_NAMESERVER, else /localhost), -R the tree below"},
  {"cat",   kCatOptions,     "[-l] PATH[:PORT]",                                 1, 1,          runCat,
            "show a component's or a port's profile, -l with properties"},
  {"con",   kConOptions,     "[-n NAME] [-i ID] [-p KEY=VALUE]... [--allow-dup] PORT PORT", 2, 2, runCon,
            "connect two ports unless an equivalent connector joins them; prints its id"},
  {"dis",   kDisOptions,     "[-i ID | --all] PORT [PORT]",                      1, 2,          runDis,
            "disconnect a port (all its connectors, those with one peer, or one)"},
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
  {"save",  kSaveOptions,    "[--yaml] FILE [PATH...]",                          1, kUnlimited, runSave,
            "write the system under PATH (default /localhost) as an RTSProfile file"},
  {"apply", kApplyOptions,   "[--dry-run] [--watch] [--no-start] FILE",          1, 1,          runApply,
            "connect, configure and activate components as FILE declares"},
  {"start", kStartOptions,   "FILE",                                             1, 1,          runStart,
            "activate FILE's components in its Activation order"},
  {"stop",  kStartOptions,   "FILE",                                             1, 1,          runStop,
            "deactivate FILE's components in its Deactivation order"},
  {"print", kPrintOptions,   "[-n N] [--save DIR] PATH:PORT",                    1, 1,          runPrint,
            "print what an output port writes, a line per value"},
  {"inject", kInjectOptions, "[-r HZ] [-n N] [--take-over] PATH:PORT VALUE",     2, 2,          runInject,
            "write values made from VALUE to an input port"},
}};
// clang-format on

const Command* findCommand(const std::string& name) {
  // Names must match exactly, with no abbreviations. The result points into the static table, so
  // the caller must not free it and may keep it.
  for (const Command& command : kCommands) {
    if (name == command.name) {
      return &command;
    }
  }
  return nullptr;
}

}  // namespace rtctl
