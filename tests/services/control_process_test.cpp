// The control component in its own process (rtc_3DQuorvexControlComp, fed by
// the QuorvexFeeder module) against a provider in another: one that hangs
// (SIGSTOP) in the middle of a wait, and one that comes late and is then
// restarted on another port behind the test's own naming service.
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"

namespace {

const char kBindingKey[] =
    "port.rtc_3DQuorvexControl0.Control3DQuorvexServ.Creation3DObjResultStatus";
const char kCompleted[] = "3D images creation completion!!!";

// The control process bound to ref, polling at 50 Hz, each call bounded by
// 100 ms.
std::unique_ptr<ChildProcess> startControl(const TempDir& dir, const std::string& ref) {
  std::string conf = dir.write(
      "rtc.conf",
      {"corba.endpoints: 127.0.0.1:", "naming.enable: NO", "corba.call_timeout: 100",
       "exec_cxt.periodic.rate: 50", std::string("manager.modules.load_path: ") + MODULE_DIR,
       "manager.modules.preload: QuorvexFeeder.so", "manager.components.precreate: QuorvexFeeder",
       "manager.components.preconnect: "
       "QuorvexFeeder0.start:rtc_3DQuorvexControl0.StartIn_3DSystem(dataflow_type=push), "
       "QuorvexFeeder0.camera:rtc_3DQuorvexControl0.ImgIn_Camera(dataflow_type=push), "
       "rtc_3DQuorvexControl0.ImgOut_2dcdp1:QuorvexFeeder0.pair1(buffer.length=1), "
       "rtc_3DQuorvexControl0.ImgOut_2dcdp2:QuorvexFeeder0.pair2(buffer.length=1)",
       "manager.components.preactivation: rtc_3DQuorvexControl0, QuorvexFeeder0",
       std::string(kBindingKey) + ": " + ref});
  return std::make_unique<ChildProcess>(std::vector<std::string>{CONTROL_EXE, "-f", conf},
                                        SIGKILL);
}

std::unique_ptr<ChildProcess> startProvider(std::vector<std::string> args) {
  std::vector<std::string> argv{CREATION_PROVIDER, "-ORBendPoint", "giop:tcp:127.0.0.1:"};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(argv, SIGKILL);
}

// Returns how many whole lines of text equal line.
std::size_t count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (const std::string& l : lines(text)) {
    n += l == line ? 1 : 0;
  }
  return n;
}

// A hung provider costs each poll one call bound: the wait still times out
// after its 30 polls, and SIGTERM ends the process in order meanwhile.
TEST(ControlProcess, ProviderStoppedMidWaitCostsEachPollOneCallBound) {
  TempDir dir;
  auto provider = startProvider({"--ior", dir.file("provider.ior"), "--jobs", "0"});
  ASSERT_EQ(provider->readLine(), "ready") << provider->stderrText();
  auto control = startControl(dir, readFile(dir.file("provider.ior")));
  ASSERT_TRUE(control->waitForLine("[active] provider is active.")) << control->stderrText();

  provider->kill(SIGSTOP);
  ASSERT_TRUE(control->waitForLine("Unknown exception.")) << control->stdoutText();
  ASSERT_TRUE(control->waitForLine("Failed to create the 3D images-object!"))
      << control->stdoutText();
  control->kill(SIGTERM);
  ASSERT_TRUE(control->waitExit(ChildProcess::kWait)) << "still running while the provider hangs";
  EXPECT_TRUE(WIFEXITED(control->exitStatus()) && WEXITSTATUS(control->exitStatus()) == 0)
      << control->exitStatus() << control->stderrText();
  EXPECT_EQ(lines(control->stdoutText()).back(), "onDeactivated execution");
  EXPECT_EQ(control->stderrText(), "");
  provider->kill(SIGCONT);
}

// A provider not yet bound in the naming service when the control process
// starts is found once it is, and jobs complete; killed and restarted on
// another port under the same name, it is found again.
TEST(ControlProcess, LateProviderIsBoundAndARestartedOneFoundAgain) {
  ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
  TempDir dir;
  const std::string port = freeLoopbackPort();
  auto names = std::make_unique<ChildProcess>(
      std::vector<std::string>{OMNINAMES, "-start", port, "-datadir", dir.file(""),
                               "-ORBendPoint", "giop:tcp:127.0.0.1:" + port},
      SIGTERM);
  ASSERT_TRUE(names->waitStderr("Checkpointing completed")) << names->stderrText();
  const std::string url = "corbaname::127.0.0.1:" + port + "#Creation3D";
  const std::vector<std::string> provider_args{"--bind", "Creation3D", "-ORBInitRef",
                                               "NameService=corbaname::127.0.0.1:" + port};
  const std::string bound = std::string(kBindingKey) + ": bound to '" + url + "'";

  auto control = startControl(dir, url);
  ASSERT_TRUE(control->waitForLine("[nil] object reference is not assigned."))
      << control->stdoutText() << control->stderrText();
  // One job completes; the next stays busy, so that the provider dies while
  // the control component polls rather than during an acknowledgement (which
  // would put it into ERROR, as designed).
  std::vector<std::string> one_job = provider_args;
  one_job.insert(one_job.end(), {"--jobs", "1"});
  auto provider = startProvider(one_job);
  ASSERT_EQ(provider->readLine(), "ready") << provider->stderrText();
  ASSERT_TRUE(control->waitStderr(bound)) << control->stderrText();
  // The judgement follows the completion once the acknowledgement has
  // returned (a time-out while the consumer was nil is judged too).
  ASSERT_TRUE(control->waitForLine(std::string(kCompleted) + "\nJudge the result of image creation"))
      << control->stdoutText();

  provider->kill(SIGKILL);
  ASSERT_TRUE(provider->waitExit(ChildProcess::kWait));
  auto restarted = startProvider(provider_args);
  ASSERT_EQ(restarted->readLine(), "ready") << restarted->stderrText();
  ASSERT_TRUE(control->waitStderr(bound + "\n" + bound)) << control->stderrText();
  const std::size_t before = count(control->stdoutText(), kCompleted);
  // Reads the output as it comes, at most 10 s, until another job completes.
  for (int i = 0; i < 100 && count(control->stdoutText(), kCompleted) == before; ++i) {
    control->waitForLine("<never>", std::chrono::milliseconds(100));
  }
  EXPECT_GT(count(control->stdoutText(), kCompleted), before) << control->stdoutText();
  EXPECT_EQ(lines(control->stderrText()).size(), 3u) << control->stderrText();
}

}  // namespace
