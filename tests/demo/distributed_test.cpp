// The demo as a distributed system: demo/distributed/run.sh with a name
// server and three processes of its own, joined only by rtctl apply --watch
// of the demo's system file, run headless
// with a short script and the control component at a low rate.
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// The connectors of demo/distributed/system.rtsys, by id.
constexpr std::array<std::string_view, 8> kConnectorIds = {
    "demo-camera", "demo-capture",  "demo-cloud", "demo-mode",
    "demo-start",  "demo-creation", "demo-pair1", "demo-pair2"};
static_assert(kConnectorIds.size() == 8, "the system file's eight connectors");

// How often the watch made each connector: the ids of its " connect ...
// (NAME, id ID)" lines.
std::map<std::string, std::size_t> connectsById(const std::string& out) {
  std::map<std::string, std::size_t> made;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t id = line.rfind(", id ");
    if (line.find(" connect ") != std::string::npos && id != std::string::npos &&
        line.back() == ')') {
      ++made[line.substr(id + 5, line.size() - id - 6)];
    }
  }
  return made;
}

TEST(DistributedDemo, CompletesJobsWithEachComponentInItsOwnProcess) {
  TempDir tmp("demo-distributed");
  ASSERT_FALSE(tmp.path().empty());
  const fs::path dir = tmp.path();
  // At 2 Hz a wait times out only after 15 s, so the provider's speed
  // decides nothing. "play" comes three times, as an operator would press
  // it again: one sent while its connection is dropped and not yet made
  // again is lost.
  std::ofstream(dir / "commands.txt")
      << "0.5 capture\n1.0 play\n3.0 play\n5.0 play\n8.0 stop\n8.5 end\n";
  ChildProcess::Options how;
  how.stopSignal = SIGINT;
  how.environment = {"DEMO_OUT=" + (dir / "out").string()};
  how.ownProcessGroup = true;
  ChildProcess child({"/bin/bash", DEMO_DISTRIBUTED_SCRIPT, DEMO_BUILD_DIR, "-o",
                      "Demo.CommandConsole.console.script:" + (dir / "commands.txt").string(), "-o",
                      "Image.rtc_3DQuorvexControl.exec_cxt.periodic.rate:2"},
                     how);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitExit(std::chrono::seconds(60))) << child.stdoutText() << child.stderrText();
  const std::string out = child.stdoutText();
  ASSERT_TRUE(WIFEXITED(child.exitStatus()) && WEXITSTATUS(child.exitStatus()) == 0)
      << out << child.stderrText();

  // The system file, applied and watched: its eight connectors made, its
  // four activations each once. A put that outlasts the call bound (a
  // process stalled for a second, as a sanitizer build on a loaded machine
  // can be) drops its connection with a line, and the watch makes it
  // again: each connector made more than once is one such heal.
  EXPECT_EQ(count(out, "\n+ rtctl -t 2 apply --watch "), 1u) << out;
  const std::map<std::string, std::size_t> made = connectsById(out);
  std::size_t remade = 0;
  for (const std::string_view id : kConnectorIds) {
    const auto it = made.find(std::string(id));
    EXPECT_NE(it, made.end()) << id << " was not made:\n" << out;
    remade += it == made.end() ? 0 : it->second - 1;
  }
  EXPECT_EQ(made.size(), kConnectorIds.size()) << out;
  // The processes' lines about peers go to standard error.
  const std::string lines = out + child.stderrText();
  EXPECT_LE(remade, count(lines, ": connection to another process dropped: "))
      << "a connector made again that no dropped connection explains:\n" << lines;
  if (remade != 0) {
    std::cout << remade << " connector(s) dropped and made again by the watch:\n" << lines;
  }
  // All on one host: the image connections go through shared memory.
  EXPECT_EQ(count(out, "demo: image connections over shared_memory\n"), 1u) << out;
  EXPECT_EQ(count(out, " activate "), 4u) << out;
  EXPECT_GE(count(out, "3D images creation completion!!!"), 1u) << out;
  EXPECT_NE(out.find("\njob 1: "), std::string::npos) << out;
  const std::string summary = readFile(dir / "out" / "job-0001" / "summary.json");
  EXPECT_NE(summary.find("\"result\": \"completed\""), std::string::npos) << summary;
  EXPECT_NE(summary.find("\"ground_truth\": \"synthetic scene\""), std::string::npos)
      << "the provider found the source's frame: " << summary;

  // The name server's folder went with it.
  const std::string mark = "(data in ";
  const std::size_t at = out.find(mark);
  ASSERT_NE(at, std::string::npos) << out;
  const fs::path names = out.substr(at + mark.size(), out.find(')', at) - at - mark.size());
  EXPECT_FALSE(fs::exists(names)) << names;
}

}  // namespace
