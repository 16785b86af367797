// System assembly from rtc.conf files and command lines, in real host
// processes: preload, precreate, preconnect (both syntaxes, data and service
// ports, connection properties, a warning for each entry OpenRTM-aist 1.1
// cannot read), consumer bindings and preactivation, and one clear error line
// for each bad entry while the rest of the system starts.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"

namespace {

// Puts the test's own rtc.conf lines after those of hostBaseConfig and keeps their order, so that
// a continuation line stays directly below the line whose backslash it continues.
std::vector<std::string> withBase(std::vector<std::string> config) {
  std::vector<std::string> all = hostBaseConfig();
  all.insert(all.end(), config.begin(), config.end());
  return all;
}

// Sends one command at a time and reads its answer before the next, so the answer at an index
// belongs to the command at that index. A missing answer appears as "<timeout>" or "<eof>" in the
// result instead of ending the test, and the comparison then shows the whole sequence. Each
// command must answer with exactly one line, or later answers shift.
std::vector<std::string> asked(ChildProcess& host, const std::vector<std::string>& commands) {
  std::vector<std::string> answers;
  for (const std::string& c : commands) {
    answers.push_back(host.ask(c));
  }
  return answers;
}

TEST(SystemConfig, AssemblesAndActivatesASystemFromRtcConf) {
  TempDir dir;
  // Instances are numbered from 0 for each type: naming ProbeReceiver twice makes ProbeReceiver0
  // and ProbeReceiver1, which the preconnect entries then refer to. The doubled backslash in the
  // source is a single one in the file, where it continues the list on the next line.
  std::string conf = dir.write("rtc.conf", withBase({
      "manager.modules.preload: ServiceProbe.so, DataProbe.so",
      "manager.components.precreate: ProbeConsumer, ProbeProvider, ProbeSender, \\",
      "    ProbeReceiver, ProbeReceiver",
      "manager.components.preconnect: ProbeConsumer0.status:ProbeProvider0.status, \\",
      "    ProbeSender0.out:ProbeReceiver0.in(dataport.buffer.length=2), \\",
      "    ProbeSender0.out?port=ProbeReceiver1.in&buffer.length=3",
      "manager.components.preactivation: ProbeConsumer0, ProbeProvider0",
  }));
  auto host = startHost(conf);
  // "ready" has to be read before standard error is compared, because stderrText returns only what
  // has been written up to that moment.
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  // Connected all the same.
  EXPECT_EQ(host->stderrText(),
            "manager.components.preconnect: OpenRTM-aist 1.1 would fail on entry "
            "'ProbeConsumer0.status:ProbeProvider0.status'; write it "
            "'ProbeConsumer0.status:ProbeProvider0.status(dataflow_type=push)'\n"
            "manager.components.preconnect: OpenRTM-aist 1.1 would fail on entry "
            "'ProbeSender0.out?port=ProbeReceiver1.in&buffer.length=3'; write it "
            "'ProbeSender0.out:ProbeReceiver1.in(buffer.length=3)'\n");

  // Activation is carried out by the next tick; until then the provider's
  // servant is not active.
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "nonexistent");
  EXPECT_EQ(host->ask("tick"), "ticked");
  EXPECT_EQ(host->ask("list"),
            "components ProbeConsumer0:ACTIVE ProbeProvider0:ACTIVE ProbeSender0:INACTIVE "
            "ProbeReceiver0:INACTIVE ProbeReceiver1:INACTIVE");
  // The pid in the answer is the host's own, which shows that the consumer reached the provider
  // inside the same process. The same call gave "nonexistent" before the tick.
  EXPECT_EQ(host->ask("ProbeConsumer0 call"),
            "status 7 pid " + std::to_string(host->pid()));
  // The acknowledgement is sent through the consumer but counted at the provider, so a count of 1
  // proves that the connected reference leads to this very instance and that the call ran once.
  EXPECT_EQ(host->ask("ProbeConsumer0 ack"), "acked");
  EXPECT_EQ(host->ask("ProbeProvider0 acks"), "acks 1");

  // One output feeds both receivers, each through its own connection buffer. After a, b, c and d,
  // the buffer of length 2 holds c and d, and the one of length 3 holds b, c and d. Each receiver
  // is read once more than its buffer holds, and that last read repeats d.
  EXPECT_EQ(asked(*host, {"ProbeSender0 send a", "ProbeSender0 send b", "ProbeSender0 send c",
                          "ProbeSender0 send d"}),
            std::vector<std::string>(4, "sent"));
  // buffer.length 2 and 3, each overwriting its oldest; then readback.
  EXPECT_EQ(asked(*host, {"ProbeReceiver0 read", "ProbeReceiver0 read", "ProbeReceiver0 read"}),
            (std::vector<std::string>{"read c", "read d", "read d"}));
  EXPECT_EQ(asked(*host, {"ProbeReceiver1 read", "ProbeReceiver1 read", "ProbeReceiver1 read",
                          "ProbeReceiver1 read"}),
            (std::vector<std::string>{"read b", "read c", "read d", "read d"}));
  host->send("quit");
  // The exit status means something only once waitExit has reaped the child, so a failure here
  // must stop the test before the status is examined.
  ASSERT_TRUE(host->waitExit(ChildProcess::kWait));
  EXPECT_TRUE(WIFEXITED(host->exitStatus()) && WEXITSTATUS(host->exitStatus()) == 0)
      << host->stderrText();
}

TEST(SystemConfig, AcceptsTheSameKeysOnTheCommandLineAndTheMisspeltPreactivate) {
  TempDir dir;
  // The file holds just the base settings; the modules, components and connection below come from
  // the command line alone.
  std::string conf = dir.write("rtc.conf", hostBaseConfig());
  // Each -o argument is split at its first colon only: the preconnect value contains a second
  // colon, between the two ports, which has to survive as part of the entry.
  auto host = startHost(conf, {
      "-o", "manager.modules.preload:DataProbe",
      "-o", "manager.components.precreate:ProbeSender,ProbeReceiver",
      "-o", "manager.components.preconnect:ProbeSender0.out:ProbeReceiver0.in(buffer.length=8)",
      "-o", "manager.components.preactivate:ProbeReceiver0",
      "-o", "naming.enable:NO",
      "-o", "logger.enable:YES",
      "-o", "logger.file_name:" + dir.file("rtc.log"),
  });
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  // The preconnect entry is in the portable form and so earns no warning. The misspelt key is not
  // reported here either; its trace is looked for in the log file at the end.
  EXPECT_EQ(host->stderrText(), "");
  EXPECT_EQ(host->ask("tick"), "ticked");
  EXPECT_EQ(host->ask("list"), "components ProbeSender0:INACTIVE ProbeReceiver0:ACTIVE");
  // A buffer of length 8 has room for both values, so they come out in the order sent and nothing
  // is overwritten. The sender is still INACTIVE here, which does not keep it from sending.
  EXPECT_EQ(asked(*host, {"ProbeSender0 send x", "ProbeSender0 send y", "ProbeReceiver0 read",
                          "ProbeReceiver0 read"}),
            (std::vector<std::string>{"sent", "sent", "read x", "read y"}));
  host->send("quit");
  ASSERT_TRUE(host->waitExit(ChildProcess::kWait));
  // The log is read only after the host has exited, when nothing more can be written to it.
  EXPECT_NE(readFile(dir.file("rtc.log")).find("manager.components.preactivate"),
            std::string::npos);
}

// Each entry OpenRTM-aist 1.1 would crash on gets one line with its portable
// spelling; a portable entry none. That such entries connect all the same is
// shown above.
TEST(SystemConfig, WarnsOnceForEachPreconnectEntryOpenRtm11CannotRead) {
  struct Case {
    const char* entry;
    const char* portable;  // "" when the entry is portable
  };
  // The cases cover a portable entry, empty parentheses, one output with two port fields, and a
  // property standing before the port field. An entry without properties gets dataflow_type=push
  // in its portable spelling, while given properties are kept in their order. The entry with two
  // ports still yields one warning, whose suggestion lists two connections.
  const Case cases[] = {
      {"ProbeSender0.out:ProbeReceiver0.in(buffer.length=2&dataflow_type=push)", ""},
      {"ProbeSender0.out:ProbeReceiver1.in()",
       "ProbeSender0.out:ProbeReceiver1.in(dataflow_type=push)"},
      {"ProbeSender0.out?port=ProbeReceiver2.in&port=ProbeReceiver3.in",
       "ProbeSender0.out:ProbeReceiver2.in(dataflow_type=push), "
       "ProbeSender0.out:ProbeReceiver3.in(dataflow_type=push)"},
      {"ProbeReceiver0.in?buffer.length=1&port=ProbeSender1.out&dataflow_type=push",
       "ProbeReceiver0.in:ProbeSender1.out(buffer.length=1&dataflow_type=push)"},
  };
  std::string entries;
  std::string expected;
  for (const Case& c : cases) {
    // Joins all entries into one preconnect list while building the expected warnings in the same
    // order. A portable entry goes into the list but adds nothing to the expected text.
    entries += std::string(entries.empty() ? "" : ", ") + c.entry;
    if (*c.portable != '\0') {
      expected += std::string("manager.components.preconnect: OpenRTM-aist 1.1 would fail on "
                              "entry '") +
                  c.entry + "'; write it '" + c.portable + "'\n";
    }
  }
  TempDir dir;
  auto host = startHost(dir.write("rtc.conf", withBase({
      "manager.modules.preload: DataProbe.so",
      "manager.components.precreate: ProbeSender, ProbeSender, ProbeReceiver, ProbeReceiver, "
      "ProbeReceiver, ProbeReceiver",
      "manager.components.preconnect: " + entries,
  })));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  // Comparing the whole text catches a missing, repeated or misplaced warning, and also one given
  // for the portable entry.
  EXPECT_EQ(host->stderrText(), expected);
}

TEST(SystemConfig, ReportsEachBadEntryOnOneLineAndStartsTheRest) {
  // Each case adds one bad entry to the list under key (or sets key).
  struct Case {
    const char* what;
    const char* key;
    const char* entry;
    // A fragment to be found in standard error, not necessarily the whole line; some cases name
    // only the offending item, such as "NoSuchType".
    const char* message;
  };
  const Case cases[] = {
      {"module not found", "manager.modules.preload", "Missing.so",
       "manager.modules.preload: module 'Missing.so' not found"},
      {"module without entry point", "manager.modules.preload", "NoEntry.so",
       "has no entry point 'NoEntryInit'"},
      {"unknown type", "manager.components.precreate", "NoSuchType", "NoSuchType"},
      {"unknown component", "manager.components.preconnect",
       "Nobody0.out:ProbeReceiver0.in(buffer.length=8)",
       "no component 'Nobody0' in entry 'Nobody0.out:ProbeReceiver0.in(buffer.length=8)'"},
      {"unknown port", "manager.components.preconnect",
       "ProbeSender0.nope:ProbeReceiver0.in(buffer.length=8)",
       "component 'ProbeSender0' has no port 'nope'"},
      {"entry without a pair", "manager.components.preconnect", "ProbeSender0.out",
       "entry 'ProbeSender0.out' names no pair of ports"},
      {"data port to service port", "manager.components.preconnect",
       "ProbeSender0.out:ProbeConsumer0.status(buffer.length=8)", "ProbeConsumer0.status"},
      {"unknown instance to activate", "manager.components.preactivation", "Ghost0",
       "manager.components.preactivation: no component 'Ghost0'"},
      {"bad object reference", "port.ProbeConsumer0.status.source", "IOR:0000",
       "port.ProbeConsumer0.status.source: cannot resolve 'IOR:0000'"},
      {"unreachable reference without a type", "port.ProbeConsumer0.status.source",
       "corbaloc::127.0.0.1:1/x",
       "port.ProbeConsumer0.status.source: cannot ask 'corbaloc::127.0.0.1:1/x' for its type"},
      {"unknown consumer", "port.ProbeConsumer0.status.nosuch", "corbaloc::127.0.0.1:1/x",
       "port.ProbeConsumer0.status.nosuch: port 'status' has no consumer or provider 'nosuch'"},
      {"provider published elsewhere than a name", "port.ProbeProvider0.status.source",
       "IOR:0000", "port.ProbeProvider0.status.source: a provider is published under corbaname:"},
      {"provider published to no naming service", "port.ProbeProvider0.status.source",
       "corbaname::127.0.0.1:1#StatusSource",
       "port.ProbeProvider0.status.source: cannot publish under "
       "'corbaname::127.0.0.1:1#StatusSource'"},
      {"binding on an unknown component", "port.Ghost0.status.source", "corbaloc::127.0.0.1:1/x",
       "port.Ghost0.status.source: no component 'Ghost0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A working system that is rebuilt for each case, since the loop below changes its values.
    std::vector<std::pair<std::string, std::string>> lists = {
        {"manager.modules.preload", "DataProbe.so, ServiceProbe.so"},
        {"manager.components.precreate",
         "ProbeSender, ProbeReceiver, ProbeConsumer, ProbeProvider"},
        {"manager.components.preconnect", "ProbeSender0.out:ProbeReceiver0.in(buffer.length=8)"},
    };
    // An entry for one of the three list keys is appended to that list: the first case turns the
    // modules into "DataProbe.so, ServiceProbe.so, Missing.so". Any other key, such as
    // preactivation or a port binding, becomes a setting of its own.
    bool appended = false;
    for (auto& [key, value] : lists) {
      if (key == c.key) {
        value += std::string(", ") + c.entry;
        appended = true;
      }
    }
    if (!appended) {
      lists.emplace_back(c.key, c.entry);
    }
    std::vector<std::string> config = hostBaseConfig();
    for (const auto& [key, value] : lists) {
      config.push_back(key + ": " + value);
    }
    TempDir dir;
    auto host = startHost(dir.write("rtc.conf", config));
    // Even with the bad entry the host has to reach "ready"; a configuration error must not end
    // the process.
    ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
    std::vector<std::string> errors = lines(host->stderrText());
    EXPECT_EQ(errors.size(), 1u) << host->stderrText();
    EXPECT_NE(host->stderrText().find(c.message), std::string::npos) << host->stderrText();
    // The good connection still carries data. The consumer answers "nil" in every case because
    // none of them gives it a usable reference, unlike the "nonexistent" of a connected provider
    // that is not yet active.
    EXPECT_EQ(asked(*host, {"ProbeSender0 send z", "ProbeReceiver0 read", "ProbeConsumer0 call"}),
              (std::vector<std::string>{"sent", "read z", "nil"}));
  }
}

TEST(SystemConfig, AnUnbalancedParenthesisSpoilsOnlyItsOwnEntry) {
  // The broken entry comes first in the list, so a parser that kept looking for the closing
  // parenthesis would swallow the two good entries after it.
  const std::string broken = "ProbeSender0.out:ProbeReceiver0.in(buffer.length=2";
  TempDir dir;
  auto host = startHost(dir.write("rtc.conf", withBase({
      "manager.modules.preload: DataProbe.so",
      "manager.components.precreate: ProbeSender, ProbeReceiver, ProbeReceiver, ProbeReceiver",
      "manager.components.preconnect: " + broken +
          ", ProbeSender0.out:ProbeReceiver1.in(buffer.length=1), "
          "ProbeSender0.out:ProbeReceiver2.in(dataflow_type=push)",
  })));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  EXPECT_EQ(lines(host->stderrText()),
            std::vector<std::string>{"manager.components.preconnect: unbalanced parentheses in "
                                     "entry '" + broken + "'"});
  // The first receiver has no connection and answers "none". The second has a buffer of length 1,
  // where b replaced a; the third sets no length, kept both values and gives the older one first.
  EXPECT_EQ(asked(*host, {"ProbeSender0 send a", "ProbeSender0 send b", "ProbeReceiver0 read",
                          "ProbeReceiver1 read", "ProbeReceiver2 read"}),
            (std::vector<std::string>{"sent", "sent", "none", "read b", "read a"}));
}

// An endpoint the ORB cannot listen on is one line of the runtime's (after
// omniORB's) saying so; the manager refuses to activate, so no component is
// made and the host exits 1.
TEST(SystemConfig, AnEndpointThatCannotBeBoundEndsTheProcess) {
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so the system picks a free one; getsockname then writes it back
  // into addr. The socket stays open and listening throughout the loop, which keeps the port taken
  // while the host tries it.
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string in_use = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  // Two different failures are expected to end in the same message: an address already in use, and
  // a name under the reserved domain "invalid", which does not resolve.
  for (const std::string& endpoint : {in_use, std::string("nosuchhost.invalid:0")}) {
    SCOPED_TRACE(endpoint);
    TempDir dir;
    auto host = startHost(dir.write("rtc.conf", withBase({
        "manager.modules.preload: DataProbe.so",
        "manager.components.precreate: ProbeSender",
    })), {"-o", "corba.endpoints:" + endpoint});
    // Waits for the exit without reading a line first, because this host is expected never to
    // write "ready"; the empty standard output below confirms it.
    ASSERT_TRUE(host->waitExit(ChildProcess::kWait)) << host->stderrText();
    EXPECT_TRUE(WIFEXITED(host->exitStatus()) && WEXITSTATUS(host->exitStatus()) == 1)
        << host->exitStatus();
    EXPECT_EQ(host->stdoutText(), "");
    std::vector<std::string> errors = lines(host->stderrText());
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // written. Only the last line is compared, as omniORB's own lines may come before it.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "corba.endpoints: cannot listen on '" + endpoint +
                                 "' (INITIALIZE): in use, or no address of this machine");
  }
  ::close(holder);
}

}  // namespace
