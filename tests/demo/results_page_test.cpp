// The results page's data: the control component's lines as events, and
// the scripts written for the page.
#include "ControlLog.h"
#include "ResultsPage.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Feeds the lines in at times 1, 2, 3 and so on, and renders each event as kind:detail@time with a
// space after it, leaving out the colon when there is no detail. The time tells which line made
// the event: request:capture@4 came from the fourth.
std::string events(const std::vector<std::string>& lines) {
  demo::ControlLog log;
  double t = 0.0;
  for (const std::string& line : lines) {
    log.line(t += 1.0, line);
  }
  std::string text;
  for (const demo::ControlEvent& e : log.events()) {
    text += e.kind + (e.detail.empty() ? "" : ":" + e.detail) + "@" + std::to_string(static_cast<int>(e.t)) + " ";
  }
  return text;
}

TEST(ControlLog, TurnsTheControlComponentsLinesIntoEvents) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* events;
  };
  // Small differences in the lines decide here. Three exclamation marks after "Failed to create
  // the 3D images-object" mean a failure, one means a time-out. In the re-send case the last line
  // names no mode, so its "cloud" must be remembered from the first line.
  const Case cases[] = {
      {"a request sent: its code line makes the event",
       {"3D image creation of capture image", "InEvent:1", "Mode:0", "auhwRetCode:1"},
       "request:capture@4 "},
      {"a request line that sent nothing",
       {"3D image creation of camera image", "InEvent:0", "Mode:0", "auhwRetCode:65535",
        "auhwRetCode:1"},
       ""},
      {"judgements: failure and time-out told apart",
       {"3D images creation completion!!!", "Failed to create the 3D images-object!!!",
        "Failed to create the 3D images-object!"},
       "completed@1 failed@2 timeout@3 "},
      {"a re-send carries the mode it happens in",
       {"Status change to cloud", "Back up the image of cloud", "InEvent:1", "Mode:2",
        "auhwRetCode:65535", "Recreate the 3D image"},
       "mode:cloud@1 backup:cloud@2 resend:cloud@6 "},
      {"play, stop, polls without answer, lifecycle",
       {"onActivated execution", "3D images creation enable", "[active] provider is active.",
        "[nil] object reference is not assigned.", "Unknown exception.",
        "3D images creation disable", "onAborting execution"},
       "state:active@1 enable@2 unanswered:nil@4 unanswered:exception@5 disable@6 state:error@7 "},
      {"other lines, and near misses",
       {"No status change", "InEvent:3", "3D image creation of  image", "Recreate the 3D image!",
        "[active] provider is active."},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(events(c.lines), c.events);
  }
}

TEST(ResultsPage, QuotesTextAsAScriptLiteral) {
  // The "<" must come out as \x3c: a literal </script> inside the string would end the script
  // element in an HTML page.
  EXPECT_EQ(demo::jsString("a \"b\" \\ c\nd\r</script>\x01"),
            "\"a \\\"b\\\" \\\\ c\\nd\\r\\x3c/script>\\x01\"");
}

class ResultsPageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
  }
  // Makes the parent folders first, since an ofstream does not create them.
  void file(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TempDir tmp_{"demo-page"};
  fs::path dir_;
};

// A job counts once its summary is there; its cloud becomes a script; the
// summary goes in as a string, so a summary that is no JSON stays text.
TEST_F(ResultsPageFolder, CollectsFinishedJobsOnceAndWritesTheirScripts) {
  file("job-0002/summary.json", "{\"job\": 2}\n");
  file("job-0002/cloud.ply", "ply\nend_header\n1 2 3 4 5 6\n");
  // Has no cloud and no valid JSON, yet counts as finished, because only the presence of the
  // summary matters.
  file("job-0010/summary.json", "alert(\"x\")");
  file("job-0003/cloud.ply", "ply\n");  // still running: no summary yet
  file("job-x/summary.json", "{}");
  file("notes/summary.json", "{}");
  // Ordered by number, 2 before 10. job-x carries no number and notes is no job folder, so both
  // are left out.
  EXPECT_EQ(demo::finishedJobs(dir_.string()), (std::vector<unsigned>{2, 10}));

  demo::ResultsPage page(dir_.string(), 100.0);
  EXPECT_TRUE(page.collectJobs());
  // False because nothing was added since the first call; the return value tells whether there are
  // new jobs.
  EXPECT_FALSE(page.collectJobs());
  EXPECT_EQ(read("job-0002/cloud.js"), "demoCloud(2, \"ply\\nend_header\\n1 2 3 4 5 6\\n\");\n");
  EXPECT_FALSE(fs::exists(dir_ / "job-0003/cloud.js"));

  // Times are written with three decimals: the 100.0 given to the constructor appears as started,
  // 102.25 as updated. The jobs come from collectJobs(), so it has to run before this call.
  ASSERT_TRUE(page.write({{101.5, "request", "capture"}}, true, 102.25));
  EXPECT_EQ(read("results.js"),
            "var demoResults = {\n  started: 100.000,\n  updated: 102.250,\n  running: true,\n"
            "  events: [\n    [101.500, \"request\", \"capture\"]\n  ],\n"
            "  jobs: [\n    \"{\\\"job\\\": 2}\\n\",\n    \"alert(\\\"x\\\")\"\n  ]\n};\n");
  // No temporary file may be left beside the finished script.
  EXPECT_FALSE(fs::exists(dir_ / "results.js.tmp"));
}

}  // namespace
