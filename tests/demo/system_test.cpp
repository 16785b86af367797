// The demo system run headless through demo/run.sh, as a child process in a
// process group of its own, with short scripts and the control component at
// a low rate. Each run has its own results folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "ChildProcess.h"
#include "SyntheticScene.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// The bound stated for the synthetic scene: median depth error under 2 %.
constexpr double kMedianRelBound = 0.02;
// Longest a run may take before the test stops it.
constexpr auto kRunLimit = std::chrono::seconds(50);

struct DemoRun {
  int status = -1;  // exit status, or -1 when stopped or killed by a signal
  std::string out, err;
};

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DemoSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& ch : name) {
      ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    tmp_.emplace("demo-system-" + name);
    ASSERT_FALSE(tmp_->path().empty());
    dir_ = tmp_->path();
  }
  // A failed case leaves its folder for a look.
  void TearDown() override {
    if (HasFailure() && tmp_) {
      tmp_->keep();
    }
  }

  // Runs demo/run.sh with the options and results in dir_/out. drive gets
  // the running child; then its standard input is closed and the test waits
  // for its end.
  template <class Drive>
  DemoRun runDemo(const std::vector<std::string>& options, Drive drive) {
    std::vector<std::string> args{"/bin/bash", DEMO_RUN_SCRIPT, DEMO_BUILD_DIR};
    args.insert(args.end(), options.begin(), options.end());
    ChildProcess::Options how;
    how.stopSignal = SIGKILL;
    how.environment = {"DEMO_OUT=" + (dir_ / "out").string()};
    how.ownProcessGroup = true;
    ChildProcess child(args, how);
    DemoRun run;
    if (!child.started()) {
      ADD_FAILURE() << "cannot start demo/run.sh";
      return run;
    }
    drive(child);
    child.closeInput();
    if (!child.waitExit(kRunLimit)) {
      child.kill(SIGKILL);
      ADD_FAILURE() << "the demo did not end within " << kRunLimit.count() << " s";
    }
    if (child.waitExit(kRunLimit) && WIFEXITED(child.exitStatus())) {
      run.status = WEXITSTATUS(child.exitStatus());
    }
    run.out = child.stdoutText();
    run.err = child.stderrText();
    return run;
  }

  // Runs the demo with the typed lines on standard input, which then ends.
  DemoRun runDemo(const std::vector<std::string>& options,
                  const std::vector<std::string>& typed = {}) {
    return runDemo(options, [&typed](ChildProcess& child) {
      for (const std::string& line : typed) {
        child.send(line);
      }
    });
  }

  // Runs the demo on typed commands until the control component has written
  // awaited count times, then types "end". The control component runs at
  // 2 Hz, so a wait times out only after 15 s: far longer than a job takes
  // on any machine the tests run on, so that how fast the provider works
  // decides nothing.
  DemoRun runUntil(std::vector<std::string> options, const std::vector<std::string>& commands,
                   const std::string& awaited, int count) {
    options.insert(options.end(), {"-o", "Demo.CommandConsole.console.script:", "-o",
                                   "Image.rtc_3DQuorvexControl.exec_cxt.periodic.rate:2"});
    return runDemo(options, [&](ChildProcess& child) {
      for (const std::string& line : commands) {
        child.send(line);
      }
      const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
      int seen = 0;
      while (seen < count && std::chrono::steady_clock::now() < deadline) {
        const std::string line = child.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (line == "<eof>" || line == "<timeout>") {
          break;
        }
        seen += line == awaited ? 1 : 0;
      }
      EXPECT_EQ(seen, count) << "'" << awaited << "' seen " << seen << " times";
      child.send("end");
    });
  }

  fs::path job(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "job-%04d", n);
    return dir_ / "out" / name;
  }

  std::optional<TempDir> tmp_;
  fs::path dir_;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Returns the number after "key": in a summary.json, or -1.
double jsonNumber(const std::string& json, const std::string& key) {
  const std::string label = "\"" + key + "\": ";
  std::size_t at = json.find(label);
  return at == std::string::npos ? -1.0 : std::strtod(json.c_str() + at + label.size(), nullptr);
}

// The scene moves, so the two jobs carry different sets, each measured
// against its own true depth.
TEST_F(DemoSystem, CompletesJobsOnDifferentSetsWithinTheDepthBound) {
  DemoRun run = runUntil({}, {"capture", "play"}, "3D images creation completion!!!", 2);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.out, "30 / 2 Hz = 15.0 s")) << run.out;
  EXPECT_TRUE(has(run.out, "3D image creation of capture image\nInEvent:1\nMode:0\nauhwRetCode:1\n"))
      << run.out;
  EXPECT_TRUE(has(run.out, "\njob 1: ")) << run.out;

  fs::path first = job(1);
  std::string summary = readFile(first / "summary.json");
  EXPECT_TRUE(has(summary, "\"result\": \"completed\"")) << summary;
  EXPECT_TRUE(has(summary, "\"ground_truth\": \"synthetic scene\"")) << summary;
  double median_rel = jsonNumber(summary, "median_rel");
  EXPECT_GE(median_rel, 0.0);
  EXPECT_LT(median_rel, kMedianRelBound);
  std::string second = readFile(job(2) / "summary.json");
  EXPECT_LT(jsonNumber(second, "median_rel"), kMedianRelBound);
  EXPECT_LT(jsonNumber(summary, "time_s"), jsonNumber(second, "time_s")) << summary << second;
  EXPECT_GT(cv::norm(cv::imread((first / "pair1.png").string()),
                     cv::imread((job(2) / "pair1.png").string()), cv::NORM_INF),
            0.0);

  for (const char* pair : {"pair1.png", "pair2.png"}) {
    SCOPED_TRACE(pair);
    EXPECT_EQ(cv::imread((first / pair).string()).size(),
              cv::Size(2 * demo::CameraRig::kWidth, demo::CameraRig::kHeight));
  }
  EXPECT_EQ(cv::imread((first / "depth.png").string()).size(),
            cv::Size(demo::CameraRig::kWidth, demo::CameraRig::kHeight));
  std::ifstream ply(first / "cloud.ply");
  std::string line;
  long vertices = -1, rows = 0;
  while (std::getline(ply, line) && line != "end_header") {
    std::sscanf(line.c_str(), "element vertex %ld", &vertices);
  }
  while (std::getline(ply, line)) {
    ++rows;
  }
  EXPECT_GT(vertices, 0);
  EXPECT_EQ(rows, vertices);
  EXPECT_EQ(static_cast<double>(vertices), jsonNumber(summary, "points"));
}

// With every pixel required to get a depth, each job fails; each failure
// is judged as such (none ends by the time-out), also one right after another.
TEST_F(DemoSystem, FailedJobsAreJudgedFailures) {
  DemoRun run = runUntil({"-o", "Demo.Creation3DProvider.job.min_valid_fraction:1"},
                         {"capture", "play"}, "Failed to create the 3D images-object!!!", 2);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(has(run.out, "Failed to create the 3D images-object!\n")) << run.out;
  EXPECT_FALSE(has(run.out, "3D images creation completion!!!")) << run.out;
  std::string summary = readFile(job(2) / "summary.json");
  EXPECT_TRUE(has(summary, "\"result\": \"failed\"")) << summary;
  EXPECT_TRUE(has(summary, "of the pixels got a depth\"")) << summary;
  EXPECT_TRUE(has(run.out, "\njob 2: failed after ")) << run.out;
}

// With the motion stopped every set is the still scene, and is known as such.
TEST_F(DemoSystem, StoppedSceneSendsTheStillSceneEveryTime) {
  DemoRun run = runUntil({"-o", "Demo.TriCameraSource.scene.motion:off"}, {"cloud", "play"},
                         "3D images creation completion!!!", 2);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.err, "[TriCameraSource] synthetic scene, still")) << run.err;
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    std::string summary = readFile(job(n) / "summary.json");
    EXPECT_TRUE(has(summary, "\"scene\": \"still\"")) << summary;
    EXPECT_LT(jsonNumber(summary, "median_rel"), kMedianRelBound);
  }
  EXPECT_EQ(cv::norm(cv::imread((job(1) / "pair1.png").string()),
                     cv::imread((job(2) / "pair1.png").string()), cv::NORM_INF),
            0.0);
}

// Every set carries the fault, so no request is ever sent. The scene stands
// still, so that each set costs the source no rendering. "play" is taken a
// cycle after "capture", so the second refused set is the first one that
// creation, then enabled, has validated.
TEST_F(DemoSystem, FaultySetsAreRefusedByTheControlComponent) {
  struct Case {
    const char* kind;
    const char* refusal;  // on standard error; "" for none
  };
  // clang-format off
  const Case cases[] = {
      // kind      refusal
      {"size",     "input camera-image data is oversized!\n"},
      {"empty",    "input camera-image data is empty!\n"},
      {"pixels",   "input camera-image data is incomplete!\n"},
      {"bpp",      ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DemoRun run = runUntil({"-o", std::string("Demo.TriCameraSource.fault.kind:") + c.kind, "-o",
                            "Demo.TriCameraSource.fault.every:1", "-o",
                            "Demo.TriCameraSource.scene.motion:off"},
                           {"capture", "play"}, "auhwRetCode:65535", 2);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.out, "3D image creation of capture image\nInEvent:1\nMode:0\n"
                             "auhwRetCode:65535\n"))
        << run.out;
    EXPECT_FALSE(has(run.out, "auhwRetCode:1\n")) << run.out;
    EXPECT_FALSE(fs::exists(job(1)));
    if (*c.refusal != '\0') {
      EXPECT_TRUE(has(run.err, c.refusal)) << run.err;
    } else {
      EXPECT_FALSE(has(run.err, "input camera-image data")) << run.err;
    }
  }
}

// A component that cannot start as configured ends the process at once, so
// nothing is activated.
TEST_F(DemoSystem, AComponentThatCannotStartEndsTheDemoWithStatusOne) {
  const std::string missing = (dir_ / "no-such-folder").string();
  struct Case {
    std::string option;
    std::string error;  // on standard error
  };
  const Case cases[] = {
      {"Demo.TriCameraSource.images.folder:" + missing,
       "TriCameraSource: image folder '" + missing + "' does not exist or is not a folder\n"},
      {"Demo.TriCameraSource.outputs:camera,video",
       "TriCameraSource: outputs names 'video'; use camera, capture, cloud or none\n"},
      {"Demo.CommandConsole.console.script:" + missing,
       "CommandConsole: cannot read the script '" + missing + "'\n"},
      {"Demo.Creation3DProvider.sgbm.num_disparities:40",
       "Creation3DProvider: sgbm.num_disparities is 40, not a multiple of 16\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    DemoRun run = runDemo({"-o", c.option});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.err, c.error)) << run.err;
    EXPECT_FALSE(has(run.out, "onActivated execution")) << run.out;
  }
}

// The synthetic views saved as PNG come back byte for byte, so the provider
// recognises the scene and measures its depth error.
TEST_F(DemoSystem, ImageTripletsFromAFolderReachTheProvider) {
  fs::path images = dir_ / "images";
  fs::create_directories(images);
  const demo::View views[] = {demo::View::Left, demo::View::Centre, demo::View::Right};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(cv::imwrite((images / ("scene_" + std::to_string(i) + ".png")).string(),
                            demo::renderView(views[i])));
  }
  DemoRun run = runUntil({"-o", "Demo.TriCameraSource.images.folder:" + images.string()},
                         {"cloud", "play"}, "3D images creation completion!!!", 1);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.err, "[TriCameraSource] 1 image sets from " + images.string())) << run.err;
  std::string summary = readFile(job(1) / "summary.json");
  EXPECT_TRUE(has(summary, "\"ground_truth\": \"synthetic scene\"")) << summary;
  EXPECT_LT(jsonNumber(summary, "median_rel"), kMedianRelBound);
}

// Ctrl-C reaches the whole process group: the manager shuts down in order,
// the page's data are written a last time, and the summary still follows.
TEST_F(DemoSystem, InterruptEndsTheDemoInOrderWithItsResults) {
  DemoRun run = runDemo({"-o", "Demo.CommandConsole.console.script:", "-o",
                         "Image.rtc_3DQuorvexControl.exec_cxt.periodic.rate:2"},
                        [](ChildProcess& child) {
                          child.send("capture");
                          child.send("play");
                          EXPECT_TRUE(child.waitForLine("3D images creation completion!!!",
                                                        kRunLimit));
                          child.kill(SIGINT);
                        });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.out, "\nonDeactivated execution\n")) << run.out;
  EXPECT_TRUE(has(run.out, "\njob 1: ")) << run.out;
  EXPECT_TRUE(has(run.out, "file://" + (dir_ / "out" / "index.html").string() + "\n")) << run.out;
  std::string results = readFile(dir_ / "out" / "results.js");
  EXPECT_TRUE(has(results, "running: false,")) << results;
  EXPECT_TRUE(has(results, "\"completed\", \"\"]")) << results;
}

// A build against an installed OpenRTM-aist names the folders of its
// libraries in demo/library-path; run.sh puts them in front of the loader's
// path. A stand-in build folder whose executable prints that path shows it.
TEST_F(DemoSystem, RunScriptTakesTheLibraryFoldersOfItsBuild) {
  const fs::path build = dir_ / "build";
  fs::create_directories(build / "app");
  fs::create_directories(build / "demo" / "page");
  auto script = [](const fs::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
  };
  script(build / "app" / "rtc_3DQuorvexControlComp", "echo \"loader path: $LD_LIBRARY_PATH\"");
  script(build / "demo" / "demo_results", "exec cat");
  for (const char* name : {"TriCameraSource.so", "CommandConsole.so", "Creation3DProvider.so",
                           "page/index.html"}) {
    std::ofstream(build / "demo" / name);
  }
  std::ofstream(build / "demo" / "library-path") << "/opt/rtm/lib:/opt/rtm/lib64\n";

  std::vector<std::string> args{"/bin/bash", DEMO_RUN_SCRIPT, build.string()};
  ChildProcess::Options how;
  how.environment = {"DEMO_OUT=" + (dir_ / "out").string(), "LD_LIBRARY_PATH=/usr/local/lib"};
  ChildProcess child(args, how);
  ASSERT_TRUE(child.started());
  child.closeInput();
  EXPECT_TRUE(child.waitForLine("loader path: /opt/rtm/lib:/opt/rtm/lib64:/usr/local/lib"))
      << child.stdoutText() << child.stderrText();
  ASSERT_TRUE(child.waitExit());
  EXPECT_EQ(child.exitStatus(), 0);
}

// Typed commands are taken in order and take effect; the end of standard
// input ends the demo.
TEST_F(DemoSystem, ConsoleTakesTypedCommandsUntilItsInputEnds) {
  DemoRun run = runDemo({"-o", "Demo.CommandConsole.console.script:"}, {"Capture", "plya", "play"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::size_t capture = run.err.find("\"Capture\" on ModeOut");
  std::size_t play = run.err.find("\"play\" on StartOut");
  std::size_t end = run.err.find("end of the demo");
  ASSERT_NE(capture, std::string::npos) << run.err;
  ASSERT_NE(play, std::string::npos) << run.err;
  ASSERT_NE(end, std::string::npos) << run.err;
  EXPECT_LT(capture, play);
  EXPECT_LT(play, end);
  EXPECT_TRUE(has(run.err, "[CommandConsole] unknown command 'plya'")) << run.err;
  EXPECT_TRUE(has(run.out, "Status change to capture\nInEvent:1\nMode:1\n")) << run.out;
  EXPECT_TRUE(has(run.out, "3D images creation enable\nInEvent:4\nMode:1\n")) << run.out;
}

}  // namespace
