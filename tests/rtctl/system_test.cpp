// rtctl against a running system: five probe components of the bundled
// runtime in a host process (triggered contexts, ticked by the test), bound
// in an omniNames of the test's own, reached by rtctl in a third process
// through the name service and the RTC interfaces alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HostSupport.h"

namespace {

struct Outcome {
  // Stays -1 when the tool did not end in time or was ended by a signal, so neither can be
  // mistaken for a status of its own.
  int status = -1;
  std::string out;
  std::string err;
};

// What one run of rtctl printed, and its exit status.
Outcome finish(ChildProcess& tool) {
  Outcome outcome;
  // The wait comes first because there is no exit status before the process has ended. After a
  // timeout the test fails and the texts stay empty.
  if (!tool.waitExit()) {
    ADD_FAILURE() << "rtctl still running";
    return outcome;
  }
  outcome.status = WIFEXITED(tool.exitStatus()) ? WEXITSTATUS(tool.exitStatus()) : -1;
  outcome.out = tool.stdoutText();
  outcome.err = tool.stderrText();
  return outcome;
}

// Runs the tool to its end while the host stands still, since its contexts move only when told to
// tick. A command that waits for a state change belongs in whileTicking instead.
Outcome rtctl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{RTCTL};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess tool(argv);
  return finish(tool);
}

// Each test gets a name server, a configuration file and a host process of its own, so states,
// connections and bound names do not carry over from one test to the next.
class RtctlSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a machine without omniNames
    // gets this line and no string of later errors.
    ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
    // The same port goes to the name server, to its end point, to the path rtctl is given and to
    // the host's configuration. They have to agree, or the host binds its names where rtctl does
    // not look.
    const std::string port = freeLoopbackPort();
    m_names = std::make_unique<ChildProcess>(
        std::vector<std::string>{OMNINAMES, "-start", port, "-datadir", m_dir.file(""),
                                 "-ORBendPoint", "giop:tcp:127.0.0.1:" + port},
        SIGTERM);
    // The host binds its components while it starts, so the name server has to be up before it.
    ASSERT_TRUE(m_names->waitStderr("Checkpointing completed")) << m_names->stderrText();
    // The leading slash makes this a path for rtctl; a test that needs the bare address takes it
    // off again.
    m_root = "/127.0.0.1:" + port;
    // SynchExtTriggerEC makes a context run one cycle per trigger, which is why a test can look at
    // the state between request and effect. The naming format puts ProbeSender0 at
    // test.host_cxt/ProbeSender0.rtc. The order of precreate does not matter to the listings,
    // which come sorted by name.
    const std::vector<std::string> config{
        "corba.endpoints: 127.0.0.1:",
        "exec_cxt.periodic.type: SynchExtTriggerEC",
        "logger.enable: NO",
        std::string("manager.modules.load_path: ") + MODULE_DIR + ", " + FAILING_PROBE_DIR,
        "manager.modules.preload: DataProbe.so, ServiceProbe.so, FailingProbe.so, TunedProbe.so",
        "manager.components.precreate: ProbeSender, ProbeReceiver, ProbeConsumer, ProbeProvider, "
        "FailingProbe, TunedProbe",
        "corba.nameservers: 127.0.0.1:" + port,
        "naming.formats: test.host_cxt/%n.rtc"};
    // The path is kept because a restart has to bring up the same components under the same names
    // at the same name server.
    m_config = m_dir.write("rtc.conf", config);
    startHost();
  }

  void startHost() {
    m_host = std::make_unique<ChildProcess>(std::vector<std::string>{SERVICE_HOST, "-f", m_config});
    // The host prints "ready" once it takes commands; asking it anything earlier could mix that
    // line up with an answer.
    ASSERT_EQ(m_host->readLine(), "ready") << m_host->stderrText();
  }

  // The host killed as a crash kills it (its names stay bound) and started
  // anew: fresh components, no connections.
  void restartHost() {
    m_host->kill(SIGKILL);
    // Waiting makes certain that the old process is gone before another one binds the same names.
    ASSERT_TRUE(m_host->waitExit());
    startHost();
  }

  // Runs rtctl while ticking the host until it ends: for the operations a
  // context answers once a tick has carried them out.
  Outcome whileTicking(const std::vector<std::string>& args) {
    std::vector<std::string> argv{RTCTL};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess tool(argv);
    bool ended = false;
    // Each round triggers one cycle and then gives the tool 20 ms to end, at most 500 times, so a
    // tool that never ends costs about ten seconds and not the whole run. Ticks go on after the
    // awaited change, so a test must not count cycles across this call.
    for (int i = 0; i < 500 && !ended; ++i) {
      EXPECT_EQ(m_host->ask("tick"), "ticked");
      ended = tool.waitExit(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended);
    // The tool has normally ended by now, and finish only collects its status and texts.
    return finish(tool);
  }

  std::string dir() const { return m_root + "/test.host_cxt"; }
  std::string rtc(const std::string& instance) const { return dir() + "/" + instance + ".rtc"; }

  // Members are destroyed in reverse order, so the directory outlives the objects for both
  // processes that were given paths in it.
  TempDir m_dir;
  std::string m_config;
  std::unique_ptr<ChildProcess> m_names;
  std::string m_root;
  std::unique_ptr<ChildProcess> m_host;
};

TEST_F(RtctlSystem, ListsTheTreeAndShowsProfiles) {
  Outcome tree = rtctl({"ls", "-R", m_root});
  EXPECT_EQ(tree.status, 0) << tree.err;
  // The state column starts two blanks after the longest name: "ProbeConsumer0.rtc" has 18
  // characters, so each name is padded to 20. A single entry, as in the next check, is followed by
  // two blanks only.
  EXPECT_EQ(tree.out,
            "test.host_cxt/\n"
            "  FailingProbe0.rtc   Inactive\n"
            "  ProbeConsumer0.rtc  Inactive\n"
            "  ProbeProvider0.rtc  Inactive\n"
            "  ProbeReceiver0.rtc  Inactive\n"
            "  ProbeSender0.rtc    Inactive\n"
            "  TunedProbe0.rtc     Inactive\n");
  EXPECT_EQ(rtctl({"ls", rtc("ProbeSender0")}).out, "ProbeSender0.rtc  Inactive\n");

  Outcome sender = rtctl({"cat", rtc("ProbeSender0")});
  EXPECT_EQ(sender.status, 0) << sender.err;
  // Empty fields show their label without trailing blanks. The context reports Running and 1000 Hz
  // although it moves only on request, so neither tells whether cycles are happening.
  EXPECT_EQ(sender.out,
            "ProbeSender0.rtc  Inactive\n"
            "  Instance name  ProbeSender0\n"
            "  Type name      ProbeSender\n"
            "  Description\n"
            "  Version\n"
            "  Vendor\n"
            "  Category       Probe\n"
            "  Execution contexts\n"
            "    0  owned  Running  Periodic  1000 Hz  Inactive\n"
            "  Ports\n"
            "    out  DataOutPort  IDL:RTC/TimedString:1.0\n");
  // A port after the colon limits the output to that port; a service port lists its interfaces
  // with their direction.
  EXPECT_EQ(rtctl({"cat", rtc("ProbeConsumer0") + ":status"}).out,
            "status  CorbaPort\n"
            "  required  ServiceTest::StatusSource  source\n");
  const std::string detailed = rtctl({"cat", "-l", rtc("ProbeSender0")}).out;
  EXPECT_NE(detailed.find("    naming.names            test.host_cxt/ProbeSender0.rtc\n"),
            std::string::npos)
      << detailed;
}

TEST_F(RtctlSystem, ActDeactAndResetFollowTheContextsTiming) {
  const std::string provider = rtc("ProbeProvider0");
  Outcome act = rtctl({"act", provider});
  EXPECT_EQ(act.status, 0) << act.err;
  EXPECT_EQ(act.out, "");
  // The request was accepted, but the context carries it out in its next cycle, so until the tick
  // the old state is reported.
  EXPECT_EQ(rtctl({"state", provider}).out, "Inactive\n") << "takes effect at the next tick";
  EXPECT_EQ(m_host->ask("tick"), "ticked");
  EXPECT_EQ(rtctl({"state", provider}).out, "Active\n");
  // With several components each line begins with the path as it was given; a single one prints
  // the bare state.
  EXPECT_EQ(rtctl({"state", rtc("ProbeConsumer0"), provider}).out,
            rtc("ProbeConsumer0") + "  Inactive\n" + provider + "  Active\n");

  // Only an inactive component can be activated, so the second request is refused by the context
  // and rtctl reports its return code.
  Outcome again = rtctl({"act", provider});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "rtctl: " + provider + ": activation refused (PRECONDITION_NOT_MET)\n");

  // Unlike act above, deact is run with the host ticking, because it waits for the context to
  // carry it out.
  Outcome deactivated = whileTicking({"deact", provider});
  EXPECT_EQ(deactivated.status, 0) << deactivated.err;
  EXPECT_EQ(rtctl({"state", provider}).out, "Inactive\n");

  // Reset leads out of Error only, and this component is inactive.
  Outcome reset = rtctl({"reset", provider});
  EXPECT_EQ(reset.status, 1);
  EXPECT_EQ(reset.err, "rtctl: " + provider + ": reset refused (PRECONDITION_NOT_MET)\n");

  Outcome foreign = rtctl({"state", "-e", "1000", provider});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_EQ(foreign.err, "rtctl: " + provider + ": no execution context with handle 1000\n");

  // A component whose execution fails goes to Error; a reset takes it back
  // to Inactive.
  const std::string failing = rtc("FailingProbe0");
  ASSERT_EQ(rtctl({"act", failing}).status, 0);
  std::string state;
  // Activation, the failing cycle and the change to Error may take a tick each, so the loop waits
  // for the state and does not fix their number.
  for (int i = 0; i < 5 && state != "Error\n"; ++i) {
    EXPECT_EQ(m_host->ask("tick"), "ticked");
    state = rtctl({"state", failing}).out;
  }
  EXPECT_EQ(state, "Error\n");
  EXPECT_NE(rtctl({"ls", dir()}).out.find("FailingProbe0.rtc   Error\n"), std::string::npos);
  Outcome recovered = whileTicking({"reset", failing});
  EXPECT_EQ(recovered.status, 0) << recovered.err;
  EXPECT_EQ(rtctl({"state", failing}).out, "Inactive\n");
}

TEST_F(RtctlSystem, ConnectedDataPortsCarryDataUntilDisconnected) {
  const std::string out = rtc("ProbeSender0") + ":out";
  const std::string in = rtc("ProbeReceiver0") + ":in";
  Outcome con = rtctl({"con", out, in});
  ASSERT_EQ(con.status, 0) << con.err;
  // Fatal, because the substr calls below rely on 36 characters of id before the newline.
  ASSERT_EQ(con.out.size(), 37u) << con.out;  // a UUID and the end of line
  const std::string id = con.out.substr(0, 36);
  EXPECT_EQ(rtctl({"cat", in}).out,
            "in  DataInPort  IDL:RTC/TimedString:1.0\n"
            "  out_in  id " +
                id + "  with ProbeSender0.out\n");
  // No context has been ticked in this test: the host writes and reads the ports directly, so only
  // the connection is under test.
  EXPECT_EQ(m_host->ask("ProbeSender0 send hello"), "sent");
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "read hello");

  // The same pair again: refused, naming the connector that is there.
  Outcome twice = rtctl({"con", out, in});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "rtctl: " + out + " and " + in + ": already connected by out_in (id " + id +
                           "); --allow-dup adds another\n");
  // --allow-dup passes rtctl's own check, and the refusal then comes from the port, which takes no
  // second connector with an id it already has. The two messages tell the two stages apart.
  Outcome sameId = rtctl({"con", "--allow-dup", "-i", id, out, in});
  EXPECT_EQ(sameId.status, 1);
  EXPECT_EQ(sameId.err,
            "rtctl: " + out + " and " + in + ": connection refused (PRECONDITION_NOT_MET)\n");
  Outcome second = rtctl({"con", "--allow-dup", "-n", "again", out, in});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string id2 = second.out.substr(0, 36);

  // Two connectors: dis names them and removes none until told which.
  Outcome ask = rtctl({"dis", out, in});
  EXPECT_EQ(ask.status, 1);
  EXPECT_EQ(ask.err, "rtctl: " + out + " and " + in +
                         " are joined by 2 connectors; give -i ID for one or --all:\n"
                         "  out_in (id " + id + ")\n  again (id " + id2 + ")\n");
  // The refused dis must have removed neither connector, so data still arrives.
  EXPECT_EQ(m_host->ask("ProbeSender0 send twice"), "sent");
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "read twice");
  EXPECT_EQ(rtctl({"dis", "-i", id2, out, in}).status, 0);

  // With one connector left there is nothing to choose, and dis needs no -i.
  Outcome dis = rtctl({"dis", out, in});
  EXPECT_EQ(dis.status, 0) << dis.err;
  EXPECT_EQ(rtctl({"cat", in}).out, "in  DataInPort  IDL:RTC/TimedString:1.0\n");
  // The answer is not checked, because the port refuses to write without a connection; the read
  // below shows that nothing arrived.
  m_host->ask("ProbeSender0 send again");
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "none");
  Outcome none = rtctl({"dis", out, in});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "rtctl: " + out + " and " + in + " are not connected\n");
}

TEST_F(RtctlSystem, ConnectedServicePortsCarryCalls) {
  const std::string consumer = rtc("ProbeConsumer0") + ":status";
  // The provider is made active before the consumer is connected and calls it, so the call below
  // meets a running component.
  ASSERT_EQ(rtctl({"act", rtc("ProbeProvider0")}).status, 0);
  EXPECT_EQ(m_host->ask("tick"), "ticked");
  Outcome con = rtctl({"con", "--name=status_link", consumer, rtc("ProbeProvider0") + ":status"});
  ASSERT_EQ(con.status, 0) << con.err;
  // The output is the id and a newline, and the newline would break the comparisons below.
  const std::string id = con.out.substr(0, con.out.size() - 1);
  // The answer carries the process id of the host, in which both probes live, so it really came
  // from there and was not made up on the way.
  EXPECT_EQ(m_host->ask("ProbeConsumer0 call"), "status 7 pid " + std::to_string(m_host->pid()));
  EXPECT_NE(rtctl({"cat", consumer})
                .out.find("  status_link  id " + id + "  with ProbeProvider0.status\n"),
            std::string::npos);

  // With -i one port is enough, since the id already names the connector. An id the port does not
  // have is an error and not a silent success.
  Outcome unknown = rtctl({"dis", "-i", "no-such-id", consumer});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "rtctl: " + consumer + ": no connector no-such-id\n");
  Outcome dis = rtctl({"dis", "--id", id, consumer});
  EXPECT_EQ(dis.status, 0) << dis.err;
  // Disconnecting takes the provider's reference back from the consumer, which then has nothing to
  // call.
  EXPECT_EQ(m_host->ask("ProbeConsumer0 call"), "nil");
}

TEST_F(RtctlSystem, ErrorsAreOneLineNamingTheTarget) {
  const std::string nobody = rtc("Nobody0");
  // Nothing listens on this port, so connecting fails at once and omniORB reports TRANSIENT.
  const std::string down = "/127.0.0.1:" + freeLoopbackPort();
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // A missing name is reported at the first part of the path that does not resolve: with
  // "elsewhere.host_cxt" absent, the message names that context and not the component below it. In
  // the last case pull is among the offered dataflow types, so only the subscription type is
  // refused.
  const Case cases[] = {
      {{"cat", nobody}, nobody + ": not found (no 'Nobody0.rtc')"},
      {{"act", m_root + "/elsewhere.host_cxt/Nobody0.rtc"},
       m_root + "/elsewhere.host_cxt/Nobody0.rtc: not found (no 'elsewhere.host_cxt')"},
      {{"cat", rtc("ProbeSender0") + ":nope"},
       rtc("ProbeSender0") + ":nope: no port 'nope' (ports: out)"},
      {{"ls", down}, down + ": not reachable (TRANSIENT)"},
      {{"act", rtc("ProbeSender0") + ":out"},
       rtc("ProbeSender0") + ":out: names a port, not a component"},
      {{"cat", dir()}, dir() + ": not a component"},
      {{"con", rtc("ProbeSender0") + ":out", rtc("ProbeConsumer0") + ":status"},
       "cannot connect " + rtc("ProbeSender0") + ":out (DataOutPort) with " +
           rtc("ProbeConsumer0") + ":status (CorbaPort)"},
      {{"con", rtc("ProbeSender0") + ":out", rtc("ProbeReceiver0") + ":in", "-p",
        "dataport.dataflow_type=pull", "-p", "dataport.subscription_type=sometimes"},
       rtc("ProbeSender0") + ":out takes dataport.subscription_type flush,new,periodic, not "
                             "sometimes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Outcome outcome = rtctl(c.args);
    EXPECT_EQ(outcome.status, 1);
    // Errors go to stderr alone, so a script reading stdout never takes one for a result.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "rtctl: " + c.line + "\n");
  }
  // A command that is wrong in itself ends with 2, one that could not be carried out with 1. The
  // three are an unknown command, a missing port and an unknown option.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"frobnicate"}, {"con", rtc("ProbeSender0") + ":out"}, {"state", "-x", nobody}}) {
    EXPECT_EQ(rtctl(args).status, 2) << args[0];
  }
}

TEST_F(RtctlSystem, HungThenDeadComponentsCostABoundedWaitAndALine) {
  const std::string provider = rtc("ProbeProvider0");
  // A stopped process keeps its sockets open, so the call gets through and no answer comes. That
  // is the case only a time limit can end; a dead process fails at once.
  m_host->kill(SIGSTOP);
  Outcome hung = rtctl({"-t", "0.5", "state", provider});
  EXPECT_EQ(hung.status, 1);
  EXPECT_EQ(hung.err, "rtctl: " + provider + ": no answer within 0.5 s\n");
  Outcome listing = rtctl({"-t", "0.5", "ls", dir()});
  // Listing succeeds although no component answers: a zombie is something to show, not a failure
  // of ls.
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.out.find("ProbeProvider0.rtc  Zombie: no answer within 0.5 s\n"),
            std::string::npos)
      << listing.out;

  // SIGKILL also ends a stopped process. Its names stay bound, so rtctl still finds the reference
  // and then fails to reach what it points to.
  m_host->kill(SIGKILL);
  ASSERT_TRUE(m_host->waitExit());
  Outcome dead = rtctl({"cat", provider});
  EXPECT_EQ(dead.status, 1);
  EXPECT_EQ(dead.err, "rtctl: " + provider + ": not reachable (TRANSIENT)\n");
  EXPECT_NE(
      rtctl({"ls", dir()}).out.find("ProbeProvider0.rtc  Zombie: not reachable (TRANSIENT)\n"),
      std::string::npos);
}

TEST_F(RtctlSystem, ConfListsSetsAndChangesReachTheComponentAtItsNextUpdate) {
  const std::string tuned = rtc("TunedProbe0");
  Outcome sets = rtctl({"conf", tuned});
  EXPECT_EQ(sets.status, 0) << sets.err;
  // Set names stand at the margin and parameters are indented below them, with values aligned
  // within each set. "fast" holds no label, which matters further down.
  EXPECT_EQ(sets.out,
            "default  (active)\n"
            "  gain   1\n"
            "  label  left\n"
            "fast\n"
            "  gain  3\n");
  // This asks the component for its own variables, while "conf get" reads the stored set. The two
  // may differ until an update, and the steps below watch that gap.
  EXPECT_EQ(m_host->ask("TunedProbe0 values"), "gain=1 label=left");

  // A change reaches an inactive component when it is activated.
  Outcome set = rtctl({"conf", tuned, "set", "gain", "2.5"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(rtctl({"conf", tuned, "get", "gain"}).out, "2.5\n");
  EXPECT_EQ(m_host->ask("tick"), "ticked");
  // A tick alone does not update an inactive component: the set already holds 2.5 while the
  // component still works with 1.
  EXPECT_EQ(m_host->ask("TunedProbe0 values"), "gain=1 label=left");
  EXPECT_EQ(rtctl({"act", tuned}).status, 0);
  EXPECT_EQ(m_host->ask("tick"), "ticked");
  EXPECT_EQ(m_host->ask("TunedProbe0 values"), "gain=2.5 label=left");

  // An active one takes an activated set at the end of its next cycle; a
  // set writes only the parameters it holds.
  EXPECT_EQ(rtctl({"conf", "--set", "fast", tuned, "get", "gain"}).out, "3\n");
  EXPECT_EQ(rtctl({"conf", tuned, "act", "fast"}).status, 0);
  EXPECT_EQ(m_host->ask("tick"), "ticked");
  EXPECT_EQ(m_host->ask("TunedProbe0 values"), "gain=3 label=left");
  EXPECT_NE(rtctl({"conf", tuned}).out.find("fast  (active)\n"), std::string::npos);

  Outcome unknown = rtctl({"conf", tuned, "act", "nosuch"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "rtctl: " + tuned + ": no configuration set 'nosuch'\n");
  Outcome missing = rtctl({"conf", tuned, "get", "nosuch"});
  EXPECT_EQ(missing.status, 1);
  // The message names "fast", because that is the active set by now and none was given.
  EXPECT_EQ(missing.err, "rtctl: " + tuned + ": no parameter 'nosuch' in set 'fast'\n");
  EXPECT_EQ(rtctl({"conf", tuned, "frobnicate"}).status, 2);
}

TEST_F(RtctlSystem, ExitEndsComponentsAndRemovesTheirNames) {
  Outcome first = rtctl({"exit", rtc("ProbeSender0")});
  EXPECT_EQ(first.status, 0) << first.err;
  // The manager deletes the component, and unbinds its name, on a thread of
  // its own.
  std::string listing;
  // The loop has no pause, since each round starts a process and asks the name server, which takes
  // time of its own. The full comparison after it also shows that the other five names were left
  // alone.
  for (int i = 0; i < 100; ++i) {
    listing = rtctl({"ls", dir()}).out;
    if (listing.find("ProbeSender0") == std::string::npos) {
      break;
    }
  }
  EXPECT_EQ(listing,
            "FailingProbe0.rtc   Inactive\n"
            "ProbeConsumer0.rtc  Inactive\n"
            "ProbeProvider0.rtc  Inactive\n"
            "ProbeReceiver0.rtc  Inactive\n"
            "TunedProbe0.rtc     Inactive\n");

  Outcome rest = rtctl({"exit", rtc("ProbeReceiver0"), rtc("ProbeConsumer0"), rtc("ProbeProvider0"),
                        rtc("FailingProbe0"), rtc("TunedProbe0")});
  EXPECT_EQ(rest.status, 0) << rest.err;
  // The listing still holds the five names from before, so the loop runs at least once.
  for (int i = 0; i < 100 && !listing.empty(); ++i) {
    listing = rtctl({"ls", dir()}).out;
  }
  EXPECT_EQ(listing, "");
  // The host still answers after its last component is gone, and its list is empty.
  EXPECT_EQ(m_host->ask("list"), "components");
}

// Reads tool's lines until one ends with ending (watch puts the time in
// front); false at its end or after kWait.
bool readUntil(ChildProcess& tool, const std::string& ending) {
  // Lines that do not match are dropped for good, so calls one after another also check the order
  // in which the lines appear.
  for (;;) {
    const std::string line = tool.readLine();
    // readLine returns these markers in place of text. Both end the loop, which otherwise has no
    // limit.
    if (line == "<timeout>" || line == "<eof>") {
      ADD_FAILURE() << "no line ending in '" << ending << "'; stderr: " << tool.stderrText();
      return false;
    }
    // The length is compared first, because for a shorter line the subtraction would wrap around
    // and compare would throw.
    if (line.size() >= ending.size() &&
        line.compare(line.size() - ending.size(), ending.size(), ending) == 0) {
      return true;
    }
  }
}

TEST_F(RtctlSystem, SavedSystemRestoresOnFreshProcessesAndApplyKeepsWhatIsThere) {
  const std::string out = rtc("ProbeSender0") + ":out";
  const std::string in = rtc("ProbeReceiver0") + ":in";
  const std::string consumer = rtc("ProbeConsumer0") + ":status";
  const std::string tuned = rtc("TunedProbe0");
  const std::string data = rtctl({"con", "-p", "dataport.buffer.length=8", out, in}).out;
  const std::string service = rtctl({"con", consumer, rtc("ProbeProvider0") + ":status"}).out;
  // The change goes to "default" before "fast" becomes active, so the saved file has to carry both
  // a changed parameter in a set that is not active and the choice of the active set.
  ASSERT_EQ(rtctl({"conf", tuned, "set", "gain", "2.5"}).status, 0);
  ASSERT_EQ(rtctl({"conf", tuned, "act", "fast"}).status, 0);
  // The order given to save becomes the order in the file, and the expected output of apply below
  // follows it.
  const std::vector<std::string> components{rtc("ProbeSender0"), rtc("ProbeReceiver0"),
                                            rtc("ProbeConsumer0"), rtc("ProbeProvider0"), tuned};
  const std::string xml = m_dir.file("system.rtsys");
  const std::string yaml = m_dir.file("system.yaml");
  std::vector<std::string> save{"save", xml};
  save.insert(save.end(), components.begin(), components.end());
  Outcome saved = rtctl(save);
  ASSERT_EQ(saved.status, 0) << saved.err;
  // The file name is replaced before --yaml is inserted, because the insertion moves it from index
  // 1 to index 2.
  save[1] = yaml;
  save.insert(save.begin() + 1, "--yaml");
  ASSERT_EQ(rtctl(save).status, 0);

  // The fresh host has gain 1, "default" active and no connections, so whatever apply finds right
  // later was put there by apply.
  restartHost();
  const std::string dataLine = "connect ProbeSender0.out -> ProbeReceiver0.in (out_in, id " +
                               data.substr(0, 36) + ")\n";
  const std::string serviceLine =
      "connect ProbeConsumer0.status -> ProbeProvider0.status (status_status, id " +
      service.substr(0, 36) + ")\n";
  // Configuration comes first, then connections, then activation, so a component starts with its
  // parameters and partners in place. The ids are those of the saved connectors, not new ones.
  const std::string configLines =
      "set TunedProbe0 default.gain = 2.5 (was 1)\n"
      "activate TunedProbe0 configuration set fast (was default)\n";
  std::string activations;
  for (const char* name :
       {"ProbeSender0", "ProbeReceiver0", "ProbeConsumer0", "ProbeProvider0", "TunedProbe0"}) {
    activations += std::string("activate ") + name + "\n";
  }
  // Puts "would " before each line. Each line has to end with a newline: without one, find gives
  // npos, adding 1 wraps it to 0, and the loop would start again from the beginning.
  const auto prefixed = [](const std::string& lines) {
    std::string text;
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at) + 1;
      text += "would " + lines.substr(at, end - at);
      at = end;
    }
    return text;
  };
  Outcome dry = rtctl({"apply", "--dry-run", xml});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, prefixed(configLines + dataLine + serviceLine + activations));
  // A dry run must leave the system alone, so the input still has no connector.
  EXPECT_EQ(rtctl({"cat", in}).out, "in  DataInPort  IDL:RTC/TimedString:1.0\n");

  Outcome applied = rtctl({"apply", "--no-start", xml});
  EXPECT_EQ(applied.status, 0) << applied.err;
  // --no-start leaves the activation lines out of both the work and the output.
  EXPECT_EQ(applied.out, configLines + dataLine + serviceLine);
  EXPECT_EQ(m_host->ask("ProbeSender0 send restored"), "sent");
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "read restored");
  EXPECT_NE(rtctl({"cat", "-l", in}).out.find("dataport.buffer.length"), std::string::npos);
  // Read with --set, because "fast" is active by now and would answer 3.
  EXPECT_EQ(rtctl({"conf", "--set", "default", tuned, "get", "gain"}).out, "2.5\n");

  // The same system as YAML: everything is in place but the states.
  Outcome again = rtctl({"apply", yaml});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, activations);
  // apply has only asked for the activations; the tick carries them out. Without it the next apply
  // would find inactive components and print those lines again.
  EXPECT_EQ(m_host->ask("tick"), "ticked");
  Outcome kept = rtctl({"apply", xml});
  EXPECT_EQ(kept.status, 0) << kept.err;
  // Nothing differs from the file, so nothing is done or printed, and the status is still 0.
  EXPECT_EQ(kept.out, "");
  EXPECT_EQ(rtctl({"state", rtc("ProbeSender0")}).out, "Active\n");
}

// A file as RT System Editor and rtshell write it (the library's element
// order and xsi types, bare port names, waits and a synchronous order),
// naming one component that is not there.
TEST_F(RtctlSystem, ApplyTakesAnEditorsFileAndGoesOnPastAMissingComponent) {
  // The file names the host it was made on, not the address of the test's name server, so the
  // commands below need --name-server to find the components.
  const std::string ns = "localhost";
  const auto component = [&](const std::string& instance, const std::string& port) {
    // Takes off the last character, so ProbeSender0 gives ProbeSender; this works for instance
    // numbers of one digit.
    const std::string type = instance.substr(0, instance.size() - 1);
    return "<rts:Components xsi:type=\"rtsExt:component_ext\" rts:id=\"RTC::Probe:" + type +
           ":\" rts:pathUri=\"" + ns + "/test.host_cxt/" + instance + ".rtc\" rts:instanceName=\"" +
           instance + "\" rts:compositeType=\"None\" rts:isRequired=\"true\">"
           "<rts:DataPorts xsi:type=\"rtsExt:dataport_ext\" rts:name=\"" + port + "\"/>"
           "<rts:ExecutionContexts xsi:type=\"rtsExt:execution_context_ext\" rts:id=\"0\" "
           "rts:kind=\"PERIODIC\" rts:rate=\"1000.0\"/>"
           "<rtsExt:Location rtsExt:x=\"0\" rtsExt:y=\"0\" rtsExt:height=\"0\" rtsExt:width=\"0\" "
           "rtsExt:direction=\"down\"/></rts:Components>";
  };
  // condition is put inside the element unchanged: a wait, a preceding component or nothing.
  const auto target = [](const std::string& instance, long sequence, const std::string& condition) {
    return "<rts:targets xsi:type=\"rtsExt:condition_ext\" rts:sequence=\"" +
           std::to_string(sequence) + "\"><rts:TargetComponent rts:componentId=\"RTC::Probe:" +
           instance.substr(0, instance.size() - 1) + ":\" rts:instanceName=\"" + instance + "\" rts:id=\"0\"/>" + condition +
           "</rts:targets>";
  };
  // The sender is listed first in the activation but has sequence 2, so the order has to come from
  // the numbers. It also waits for the receiver to be active. One port of the connector is named
  // bare and the other with its instance, and both have to resolve.
  const std::string file = m_dir.write(
      "editor.xml",
      {"<?xml version=\"1.0\" ?>",
       "<rts:RtsProfile xmlns:rts=\"http://www.openrtp.org/namespaces/rts\" "
       "xmlns:rtsExt=\"http://www.openrtp.org/namespaces/rts_ext\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" rts:id=\"RTSystem:Me:T:0\" "
       "rts:abstract=\"t\" rts:version=\"0.2\" rts:creationDate=\"2024-01-01T12:00:00\" "
       "rts:updateDate=\"2024-01-01T12:00:00\">",
       component("ProbeReceiver0", "in"), component("ProbeSender0", "out"),
       component("Nobody0", "in"),
       "<rts:DataPortConnectors xsi:type=\"rtsExt:dataport_connector_ext\" "
       "rts:connectorId=\"sys-link\" rts:name=\"link\" rts:dataType=\"IDL:RTC/TimedString:1.0\" "
       "rts:interfaceType=\"corba_cdr\" rts:dataflowType=\"push\" rts:subscriptionType=\"new\">"
       "<rts:sourceDataPort rts:componentId=\"RTC::Probe:ProbeSender:\" "
       "rts:instanceName=\"ProbeSender0\" rts:portName=\"out\"/>"
       "<rts:targetDataPort rts:componentId=\"RTC::Probe:ProbeReceiver:\" "
       "rts:instanceName=\"ProbeReceiver0\" rts:portName=\"ProbeReceiver0.in\"/>"
       "</rts:DataPortConnectors>",
       "<rts:Activation>",
       target("ProbeSender0", 2,
              "<rts:Preceding rts:sendingTiming=\"SYNC\" rts:timeout=\"5000\">"
              "<rts:PrecedingComponents rts:componentId=\"RTC::Probe:ProbeReceiver:\" "
              "rts:instanceName=\"ProbeReceiver0\" rts:id=\"0\"/></rts:Preceding>"),
       target("ProbeReceiver0", 1, "<rts:WaitTime rts:waitTime=\"20\"/>"),
       target("Nobody0", 3, ""), "</rts:Activation>", "</rts:RtsProfile>"});
  const std::string server = "--name-server=" + m_root.substr(1);
  const std::string nobody = rtc("Nobody0");
  // The sender's turn comes only when the receiver is active, and that takes a tick, so the host
  // has to run during apply.
  Outcome applied = whileTicking({"apply", server, file});
  EXPECT_EQ(applied.status, 1);
  // Nobody0 appears among the components and in the activation order but is reported once. The
  // status is 1 although everything else was done.
  EXPECT_EQ(applied.err, "rtctl: " + nobody + ": not found (no 'Nobody0.rtc')\n");
  EXPECT_EQ(applied.out,
            "connect ProbeSender0.out -> ProbeReceiver0.in (link, id sys-link)\n"
            "activate ProbeReceiver0\n"
            "activate ProbeSender0\n");
  EXPECT_EQ(m_host->ask("ProbeSender0 send hello"), "sent");
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "read hello");

  // Without a Deactivation order: the file's order.
  Outcome stopped = whileTicking({"stop", server, file});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.out, "deactivate ProbeReceiver0\ndeactivate ProbeSender0\n");
  // stop returned 1 because of the missing component, so the state is checked to show that the
  // others really were stopped.
  EXPECT_EQ(rtctl({"state", rtc("ProbeSender0")}).out, "Inactive\n");
  Outcome started = whileTicking({"start", server, file});
  EXPECT_EQ(started.out, "activate ProbeReceiver0\nactivate ProbeSender0\n");
}

TEST_F(RtctlSystem, WatchRemakesWhatARestartOrAHandTookAwayAndLeavesTheRest) {
  const std::string out = rtc("ProbeSender0") + ":out";
  const std::string in = rtc("ProbeReceiver0") + ":in";
  const std::string id = rtctl({"con", out, in}).out.substr(0, 36);
  const std::string file = m_dir.file("kept.rtsys");
  ASSERT_EQ(rtctl({"save", file, rtc("ProbeSender0"), rtc("ProbeReceiver0")}).status, 0);
  // Without a newline, since readUntil compares lines that have already been split.
  const std::string connectLine =
      "connect ProbeSender0.out -> ProbeReceiver0.in (out_in, id " + id + ")";

  ChildProcess watch({RTCTL, "-t", "2", "apply", "--watch", "--interval", "0.05", file});
  // The connection is already there, and the receiver comes last in the saved order, so this line
  // ends the first pass. Taking the connector away before it could get mixed up with that pass.
  ASSERT_TRUE(readUntil(watch, "activate ProbeReceiver0"));
  // Taken away by hand: made again. A connector of the user's stays.
  ASSERT_EQ(rtctl({"dis", "-i", id, out}).status, 0);
  ASSERT_TRUE(readUntil(watch, connectLine));
  // Same ports but another id and name. It is not in the file, so watch must neither remove it nor
  // make it again after the restart.
  ASSERT_EQ(rtctl({"con", "--allow-dup", "-n", "mine", out, in}).status, 0);

  restartHost();
  // The three lines are awaited in the order of the repair: the component is seen again, then
  // connected, then activated.
  ASSERT_TRUE(readUntil(watch, "ProbeSender0 back"));
  ASSERT_TRUE(readUntil(watch, connectLine));
  ASSERT_TRUE(readUntil(watch, "activate ProbeReceiver0"));
  EXPECT_EQ(m_host->ask("ProbeSender0 send healed"), "sent");
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "read healed");

  // Ctrl-C ends it and leaves the system as it is.
  watch.kill(SIGINT);
  ASSERT_TRUE(watch.waitExit());
  // This is the raw wait status, and 0 means a normal exit with status 0; a process ended by the
  // signal itself would give another value.
  EXPECT_EQ(watch.exitStatus(), 0);
  EXPECT_EQ(watch.stdoutText().find("remove"), std::string::npos) << watch.stdoutText();
  // One connector is left: the file's was remade with its old id, while "mine" went with the old
  // host.
  EXPECT_EQ(rtctl({"cat", in}).out, "in  DataInPort  IDL:RTC/TimedString:1.0\n  out_in  id " + id +
                                        "  with ProbeSender0.out\n");
}

// Sends text from ProbeSender0 until a connection takes it (write() is
// refused while the port has none); false when none came.
bool sendOnceConnected(ChildProcess& host, const std::string& text) {
  // At most 250 tries 20 ms apart, about five seconds for the tool to start and connect. It stops
  // at the first value taken, so the text is sent once and not repeated in the output.
  for (int i = 0; i < 250; ++i) {
    if (host.ask("ProbeSender0 send " + text) == "sent") {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(RtctlSystem, PrintShowsWhatAnOutputWritesAndRemovesItsConnection) {
  const std::string out = rtc("ProbeSender0") + ":out";
  const std::string bare = "out  DataOutPort  IDL:RTC/TimedString:1.0\n";
  {
    // The block ends this process object before the second print starts. The first value is
    // retried until the connection is there; the second can then be sent directly.
    ChildProcess print({RTCTL, "print", "-n", "2", out});
    ASSERT_TRUE(sendOnceConnected(*m_host, "one"));
    EXPECT_EQ(m_host->ask("ProbeSender0 send two"), "sent");
    Outcome shown = finish(print);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "one\ntwo\n");
  }
  EXPECT_EQ(rtctl({"cat", out}).out, bare);

  // Without -n it runs until Ctrl-C, and still removes its connection.
  ChildProcess print({RTCTL, "print", out});
  ASSERT_TRUE(sendOnceConnected(*m_host, "until interrupted"));
  // The value has to be on the output before the signal, or print could end without having shown
  // it.
  ASSERT_TRUE(print.waitForLine("until interrupted"));
  print.kill(SIGINT);
  Outcome interrupted = finish(print);
  EXPECT_EQ(interrupted.status, 0) << interrupted.err;
  EXPECT_EQ(rtctl({"cat", out}).out, bare);
  // A port without connections refuses to write, which shows from the sender's side that the
  // connection is gone.
  EXPECT_EQ(m_host->ask("ProbeSender0 send unheard"), "refused");
}

// What ProbeReceiver0 reads, asked until it reads wanted (at most 5 s).
std::string receiverReads(ChildProcess& host, const std::string& wanted) {
  std::string read;
  // Reading starts with a pause, since the tool has only just been launched. The last answer is
  // returned even when it is not the wanted one, so the caller's comparison shows what came
  // instead.
  for (int i = 0; i < 250 && read != wanted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    read = host.ask("ProbeReceiver0 read");
  }
  return read;
}

TEST_F(RtctlSystem, InjectWritesToAnInputAndRemovesItsConnection) {
  const std::string in = rtc("ProbeReceiver0") + ":in";
  // -n 0 sets no number of values, so inject writes 50 times a second until it is interrupted.
  ChildProcess inject({RTCTL, "inject", "-r", "50", "-n", "0", in, "capture"});
  EXPECT_EQ(receiverReads(*m_host, "read capture"), "read capture");
  inject.kill(SIGINT);
  Outcome injected = finish(inject);
  EXPECT_EQ(injected.status, 0) << injected.err;
  EXPECT_EQ(rtctl({"cat", in}).out, "in  DataInPort  IDL:RTC/TimedString:1.0\n");

  // Values go to inputs, and come from outputs, only.
  Outcome wrongWay = rtctl({"inject", rtc("ProbeSender0") + ":out", "x"});
  EXPECT_EQ(wrongWay.status, 1);
  EXPECT_EQ(wrongWay.err, "rtctl: " + rtc("ProbeSender0") +
                              ":out: is a DataOutPort; inject writes to an input port (DataInPort)\n");
  Outcome printIn = rtctl({"print", in});
  EXPECT_EQ(printIn.status, 1);
  EXPECT_EQ(printIn.err,
            "rtctl: " + in + ": is a DataInPort; print reads an output port (DataOutPort)\n");
  // A rate of 0 gives no interval between values, so it counts as a wrong command line and ends
  // with 2.
  EXPECT_EQ(rtctl({"inject", "-r", "0", in, "x"}).status, 2);
}

// An input reads its first connector only: inject refuses a port that has
// one, or takes it over for its run and makes it again afterwards.
TEST_F(RtctlSystem, InjectRefusesAFedInputOrTakesItsConnectorOver) {
  const std::string out = rtc("ProbeSender0") + ":out";
  const std::string in = rtc("ProbeReceiver0") + ":in";
  Outcome con = rtctl({"con", out, in});
  ASSERT_EQ(con.status, 0) << con.err;
  const std::string id = con.out.substr(0, con.out.size() - 1);
  // How the port looks with its one connector. The test compares against this after each run to
  // show that the id, the name and the partner are unchanged.
  const std::string fed = "in  DataInPort  IDL:RTC/TimedString:1.0\n  out_in  id " + id +
                          "  with ProbeSender0.out\n";

  Outcome refused = rtctl({"inject", in, "unread"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "rtctl: " + in + ": already fed by out_in (id " + id +
                             ") from ProbeSender0.out; an input reads its first connector only, "
                             "so injected values would not be read. Free the port (rtctl dis -i " +
                             id + " " + in + ") or give --take-over\n");
  // The refusal comes before anything is changed.
  EXPECT_EQ(rtctl({"cat", in}).out, fed);

  // To its end by -n: the connector is made again, the same as before.
  Outcome once = rtctl({"inject", "--take-over", in, "once"});
  EXPECT_EQ(once.status, 0) << once.err;
  EXPECT_EQ(once.out, "taken over: out_in (id " + id + ") until inject ends\ngiven back: out_in (id " +
                          id + ")\n");
  // inject's own connector went with its value (nothing ticked the
  // receiver meanwhile); the one given back comes first again.
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "none");
  EXPECT_EQ(rtctl({"cat", in}).out, fed);
  // Since only the first connector is read, receiving this value shows that the connector given
  // back is in first place.
  EXPECT_EQ(m_host->ask("ProbeSender0 send again"), "sent");
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "read again");

  // A connector remade meanwhile (as apply --watch remakes one) comes
  // second and is not read; SIGTERM ends the run and leaves it in place.
  ChildProcess held({RTCTL, "inject", "--take-over", "-r", "50", "-n", "0", in, "held"});
  // The old connector has to be gone before it is made again below, because a port refuses an id
  // it still holds.
  ASSERT_TRUE(held.waitForLine("taken over: out_in (id " + id + ") until inject ends"));
  EXPECT_EQ(receiverReads(*m_host, "read held"), "read held");
  // No --allow-dup is needed: during the take-over the input is fed by inject alone, so this pair
  // is not joined.
  ASSERT_EQ(rtctl({"con", "-i", id, out, in}).status, 0);
  EXPECT_EQ(m_host->ask("ProbeSender0 send behind"), "sent");
  // The sender's value was accepted but waits in the second connector, and the receiver keeps
  // getting the injected one.
  EXPECT_EQ(m_host->ask("ProbeReceiver0 read"), "read held");
  held.kill(SIGTERM);
  Outcome ended = finish(held);
  EXPECT_EQ(ended.status, 0) << ended.err;
  // inject finds the id in place again and makes nothing, which would be refused anyway. With its
  // own connector removed, the remade one is the only one left.
  EXPECT_NE(ended.out.find("back already: out_in (id " + id + ")\n"), std::string::npos) << ended.out;
  EXPECT_EQ(rtctl({"cat", in}).out, fed);
}

}  // namespace
