// A consumer in the host process bound, through its configuration key, to a
// provider in another process: by IOR file, and by a corbaname: reference
// resolved through omniNames (served by the test provider, or by a provider
// component that another host published there). The host must survive the
// provider's servant going and the provider process dying.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"

namespace {

// The key gives instance, port and interface in that order: ProbeConsumer0, status, source. Lines
// about the binding on the host's standard error start with the same key, so the tests use it both
// to configure the consumer and to match those lines.
const char kBindingKey[] = "port.ProbeConsumer0.status.source";

// No preactivation is listed, so ProbeConsumer0 stays INACTIVE. The vector is returned by value,
// so a test can append its own binding line before writing rtc.conf without affecting the others.
std::vector<std::string> consumerSystem() {
  std::vector<std::string> config = hostBaseConfig();
  config.push_back("manager.modules.preload: ServiceProbe.so");
  config.push_back("manager.components.precreate: ProbeConsumer");
  return config;
}

// The endpoint leaves the port empty, so the ORB picks a free one and a provider started again is
// not tied to its old port. SIGKILL is the signal ChildProcess gets for ending it, which a
// provider can neither catch nor delay.
std::unique_ptr<ChildProcess> startProvider(std::vector<std::string> args) {
  std::vector<std::string> argv{STATUS_PROVIDER, "-ORBendPoint", "giop:tcp:127.0.0.1:"};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(argv, SIGKILL);
}

// A missing key is no error: the host still reaches "ready" and the probe answers "nil".
TEST(RemoteProvider, ConsumerIsNilWithoutABinding) {
  TempDir dir;
  auto host = startHost(dir.write("rtc.conf", consumerSystem()));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "nil");
}

TEST(RemoteProvider, BoundByIorCallsGoToTheProviderProcessUntilItIsGone) {
  TempDir dir;
  // The script holds the words for successive calls. Two words are given and three calls follow
  // below, so the third shows that the last word, 131079, is repeated once the script has run out.
  auto provider = startProvider({"--ior", dir.file("provider.ior"), "--script", "65543,131079"});
  ASSERT_EQ(provider->readLine(), "ready") << provider->stderrText();
  std::string ior = readFile(dir.file("provider.ior"));
  ASSERT_EQ(ior.compare(0, 4, "IOR:"), 0);

  std::vector<std::string> config = consumerSystem();
  config.push_back(std::string(kBindingKey) + ": " + ior);
  auto host = startHost(dir.write("rtc.conf", config));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  EXPECT_EQ(host->stderrText(), "");

  // The pid in each answer proves that the call ran in the provider process and not in the host.
  const std::string remote = " pid " + std::to_string(provider->pid());
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "status 65543" + remote);
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "status 131079" + remote);
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "status 131079" + remote);
  EXPECT_EQ(host->ask("ProbeConsumer0 ack"), "acked");

  // Retiring takes the servant away while its process lives on, so the next call is still
  // answered, with "nonexistent". Once the process itself is killed, nobody answers and the call
  // ends in a system exception instead.
  EXPECT_EQ(host->ask("ProbeConsumer0 retire"), "retired");
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "nonexistent");

  provider->kill(SIGKILL);
  ASSERT_TRUE(provider->waitExit(ChildProcess::kWait));
  // Which of the two exceptions comes depends on whether the ORB notices a broken connection
  // (COMM_FAILURE) or fails to open a new one (TRANSIENT), so both are accepted.
  std::string after = host->ask("ProbeConsumer0 call");
  EXPECT_TRUE(after == "exception TRANSIENT" || after == "exception COMM_FAILURE") << after;
  EXPECT_EQ(host->ask("list"), "components ProbeConsumer0:INACTIVE");
  // Exit status 0 shows that the host can still shut its manager down in order while its consumer
  // holds a reference to a dead process. The exit has to be awaited before the status is read.
  host->send("quit");
  ASSERT_TRUE(host->waitExit(ChildProcess::kWait));
  EXPECT_TRUE(WIFEXITED(host->exitStatus()) && WEXITSTATUS(host->exitStatus()) == 0)
      << host->stderrText();
}

TEST(RemoteProvider, KilledMidRunTheCallRaisesAndTheHostGoesOn) {
  TempDir dir;
  auto provider = startProvider({"--ior", dir.file("provider.ior"), "--script", "1"});
  ASSERT_EQ(provider->readLine(), "ready") << provider->stderrText();
  std::vector<std::string> config = consumerSystem();
  config.push_back(std::string(kBindingKey) + ": " + readFile(dir.file("provider.ior")));
  auto host = startHost(dir.write("rtc.conf", config));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "status 1 pid " + std::to_string(provider->pid()));

  provider->kill(SIGKILL);
  ASSERT_TRUE(provider->waitExit(ChildProcess::kWait));
  // Two calls are made because they can fail differently: the first may meet the connection left
  // from the successful call, the second has to connect afresh. Both must raise and leave the host
  // answering.
  for (int i = 0; i < 2; ++i) {
    std::string after = host->ask("ProbeConsumer0 call");
    EXPECT_TRUE(after == "exception TRANSIENT" || after == "exception COMM_FAILURE") << after;
  }
  EXPECT_EQ(host->ask("list"), "components ProbeConsumer0:INACTIVE");
}

// omniNames on a free loopback port with its data in dir; stopped (SIGTERM)
// when the object goes.
std::unique_ptr<ChildProcess> startNameService(const TempDir& dir, const std::string& port) {
  // The server logs into dir, so a caller declares its TempDir before the returned object: locals
  // are destroyed in reverse, and the process is stopped before its directory goes.
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{OMNINAMES, "-start", port, "-datadir", dir.file(""),
                               "-ORBendPoint", "giop:tcp:127.0.0.1:" + port},
      SIGTERM);
}

TEST(RemoteProvider, CorbanameReferenceResolvedThroughOmniNames) {
  ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
  TempDir dir;
  const std::string port = freeLoopbackPort();
  auto names = startNameService(dir, port);
  // Clients start only after this line has appeared; a provider that tried to bind its name
  // earlier could find nobody listening on the port.
  ASSERT_TRUE(names->waitStderr("Checkpointing completed")) << names->stderrText();

  // Without a '#' part the corbaname: reference denotes the root context, which is where the
  // provider binds StatusSource.
  auto provider = startProvider({"--bind", "StatusSource", "--script", "196615", "-ORBInitRef",
                                 "NameService=corbaname::127.0.0.1:" + port});
  ASSERT_EQ(provider->readLine(), "ready") << provider->stderrText();

  std::vector<std::string> config = consumerSystem();
  // The reference carries the naming service's address as well as the name after '#', so the host
  // needs no NameService option of its own. The provider was "ready", and so already bound, before
  // the host starts; hence nothing on standard error.
  config.push_back(std::string(kBindingKey) + ": corbaname::127.0.0.1:" + port + "#StatusSource");
  auto host = startHost(dir.write("rtc.conf", config));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  EXPECT_EQ(host->stderrText(), "");
  EXPECT_EQ(host->ask("ProbeConsumer0 call"),
            "status 196615 pid " + std::to_string(provider->pid()));
}

TEST(RemoteProvider, ProviderComponentPublishedInOmniNamesServesAnotherHost) {
  ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
  TempDir dir;
  const std::string port = freeLoopbackPort();
  auto names = startNameService(dir, port);
  ASSERT_TRUE(names->waitStderr("Checkpointing completed")) << names->stderrText();
  // The slash makes this a name within the context "probes". The naming service starts empty and
  // the test creates no context, so publishing has to create it.
  const std::string url = "corbaname::127.0.0.1:" + port + "#probes/StatusSource";

  std::vector<std::string> provider_config = hostBaseConfig();
  provider_config.push_back("manager.modules.preload: ServiceProbe.so");
  provider_config.push_back("manager.components.precreate: ProbeProvider");
  provider_config.push_back("manager.components.preactivation: ProbeProvider0");
  // The same form of key works in both directions: for a provided interface the reference says
  // where to publish, for a consumer where to look up.
  provider_config.push_back("port.ProbeProvider0.status.source: " + url);
  auto provider = startHost(dir.write("provider.conf", provider_config));
  ASSERT_EQ(provider->readLine(), "ready") << provider->stderrText();
  EXPECT_EQ(provider->stderrText(), "");

  std::vector<std::string> consumer_config = consumerSystem();
  consumer_config.push_back(std::string(kBindingKey) + ": " + url);
  auto consumer = startHost(dir.write("consumer.conf", consumer_config));
  ASSERT_EQ(consumer->readLine(), "ready") << consumer->stderrText();
  EXPECT_EQ(consumer->stderrText(), "");

  // Publishing does not wait for activation: the name already resolves, so the consumer is bound
  // and not "nil", but the object behind it is unreachable until its owner is ACTIVE.
  EXPECT_EQ(consumer->ask("ProbeConsumer0 call"), "nonexistent") << "provider not yet ACTIVE";
  // The requested preactivation takes effect in this tick, in the provider's host; the consumer
  // keeps the reference it already has.
  EXPECT_EQ(provider->ask("tick"), "ticked");
  EXPECT_EQ(consumer->ask("ProbeConsumer0 call"),
            "status 7 pid " + std::to_string(provider->pid()));
  EXPECT_EQ(consumer->ask("ProbeConsumer0 ack"), "acked");
  EXPECT_EQ(provider->ask("ProbeProvider0 acks"), "acks 1");
}

// A provider that comes after the host: the consumer bound by a corbaname:
// key is nil at first and bound, with one line, once the name resolves.
TEST(RemoteProvider, ProviderStartedAfterTheHostIsBoundOnceItsNameResolves) {
  ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
  TempDir dir;
  const std::string port = freeLoopbackPort();
  auto names = startNameService(dir, port);
  ASSERT_TRUE(names->waitStderr("Checkpointing completed")) << names->stderrText();
  const std::string url = "corbaname::127.0.0.1:" + port + "#StatusSource";

  std::vector<std::string> config = consumerSystem();
  config.push_back(std::string(kBindingKey) + ": " + url);
  auto host = startHost(dir.write("rtc.conf", config));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  // This has to be asked before the provider starts; later the answer would depend on the timing
  // of the next lookup.
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "nil");

  auto provider = startProvider({"--bind", "StatusSource", "--script", "5", "-ORBInitRef",
                                 "NameService=corbaname::127.0.0.1:" + port});
  ASSERT_EQ(provider->readLine(), "ready") << provider->stderrText();
  const std::string bound = std::string(kBindingKey) + ": bound to '" + url + "'";
  ASSERT_TRUE(host->waitStderr(bound)) << host->stderrText();
  // The consumer changes between two callbacks of its component.
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "nil");
  // Finding the name and changing the consumer are separate steps. The "bound to" line reports the
  // first; this tick gives the component the point between callbacks at which the second happens,
  // so "nil" turns into "status 5".
  EXPECT_EQ(host->ask("tick"), "ticked");
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "status 5 pid " + std::to_string(provider->pid()));
  std::vector<std::string> errors = lines(host->stderrText());
  // Exactly two lines, however many lookups failed meanwhile: the first failure is reported, the
  // repeated attempts are silent, and success is reported once.
  ASSERT_EQ(errors.size(), 2u) << host->stderrText();
  EXPECT_EQ(errors[0], std::string(kBindingKey) + ": cannot resolve '" + url +
                           "' (BAD_PARAM); the consumer stays nil until it resolves (tried "
                           "again every second)");
  EXPECT_EQ(errors[1], bound);
}

// A provider that dies and comes back on another port under the same name:
// the first call that fails has the name looked up again, and the calls
// after the next tick reach the new process.
TEST(RemoteProvider, ProviderRestartedOnAnotherPortIsFoundAgainByName) {
  ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
  TempDir dir;
  const std::string port = freeLoopbackPort();
  auto names = startNameService(dir, port);
  ASSERT_TRUE(names->waitStderr("Checkpointing completed")) << names->stderrText();
  // Both processes get the same arguments. The first is killed by SIGKILL and cannot withdraw its
  // name, so the second has to replace a binding that still points at the dead process.
  const std::vector<std::string> provider_args{"--bind", "StatusSource", "--script", "1",
                                               "-ORBInitRef",
                                               "NameService=corbaname::127.0.0.1:" + port};
  auto first = startProvider(provider_args);
  ASSERT_EQ(first->readLine(), "ready") << first->stderrText();

  std::vector<std::string> config = consumerSystem();
  const std::string url = "corbaname::127.0.0.1:" + port + "#StatusSource";
  config.push_back(std::string(kBindingKey) + ": " + url);
  auto host = startHost(dir.write("rtc.conf", config));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "status 1 pid " + std::to_string(first->pid()));

  first->kill(SIGKILL);
  ASSERT_TRUE(first->waitExit(ChildProcess::kWait));
  // The second provider is ready before the failing call, so the lookup which that call sets off
  // already finds the new reference.
  auto second = startProvider(provider_args);
  ASSERT_EQ(second->readLine(), "ready") << second->stderrText();
  // The host still holds the first provider's reference, since a new binding in the naming service
  // does not reach it by itself. This failure is what makes it look again.
  std::string failed = host->ask("ProbeConsumer0 call");
  EXPECT_TRUE(failed == "exception TRANSIENT" || failed == "exception COMM_FAILURE") << failed;
  ASSERT_TRUE(host->waitStderr(std::string(kBindingKey) + ": bound to")) << host->stderrText();
  EXPECT_EQ(host->ask("tick"), "ticked");
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "status 1 pid " + std::to_string(second->pid()));
  // The single line is the rebinding. A name resolved at startup is not reported, nor is the
  // failed call.
  EXPECT_EQ(lines(host->stderrText()).size(), 1u) << host->stderrText();
}

TEST(RemoteProvider, UnresolvableNameLeavesTheConsumerNil) {
  TempDir dir;
  // Nothing is started on this port, so the naming service itself is out of reach, unlike a
  // running service that lacks the name. The host must still come up.
  const std::string port = freeLoopbackPort();
  std::vector<std::string> config = consumerSystem();
  config.push_back(std::string(kBindingKey) + ": corbaname::127.0.0.1:" + port + "#StatusSource");
  auto host = startHost(dir.write("rtc.conf", config));
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  std::vector<std::string> errors = lines(host->stderrText());
  ASSERT_EQ(errors.size(), 1u) << host->stderrText();
  EXPECT_NE(errors[0].find(kBindingKey), std::string::npos);
  EXPECT_EQ(host->ask("ProbeConsumer0 call"), "nil");
}

}  // namespace
