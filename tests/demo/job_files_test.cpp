/*
 * Checks the folders and files a job leaves behind by writing them to a temporary folder and
 * reading them back, the images through OpenCV and the cloud and summary as text. The writers
 * report failure by their return value, false or, for the cloud, a negative number in place of the
 * point count. Tests therefore assert that value before they look at a file's content.
 */
#include "JobFiles.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

class JobFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  // A file that cannot be opened reads as an empty string, in which a check that some key is
  // absent would pass; hence the assertion on the writer before each read.
  static std::string read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir tmp_{"demo-job"};
  fs::path dir_;
};

TEST_F(JobFilesTest, NamesAndMakesJobFolders) {
  // The number is padded to at least four digits and never cut: 7 becomes 0007, 12345 keeps its
  // five. A slash at the end of the parent is not doubled.
  EXPECT_EQ(demo::jobFolder("out", 7), "out/job-0007");
  EXPECT_EQ(demo::jobFolder("out/", 12345), "out/job-12345");
  std::string nested = path("a/b/job-0001");
  EXPECT_TRUE(demo::makeFolders(nested));
  // The second call finds the folder already there, which counts as success.
  EXPECT_TRUE(demo::makeFolders(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  std::ofstream(path("file")) << "x";
  EXPECT_FALSE(demo::makeFolders(path("file/sub")));
}

// The oldest job folders go first, by modification time whatever their
// numbers (a restarted provider numbers from 1 again); other entries stay.
TEST_F(JobFilesTest, PruningKeepsTheNewestJobFolders) {
  // Oldest first: entry i is dated 10 - i hours back, so job-0007 is 10 hours old and job-0003 is
  // 6.
  const char* const byAge[] = {"job-0007", "job-0001", "job-0009", "job-0002", "job-0003"};
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(demo::makeFolders(path(byAge[i])));
    std::ofstream(path(byAge[i]) + "/summary.json") << "{}";
    // Set after the summary is written, because creating a file in a folder renews the folder's
    // own modification time.
    fs::last_write_time(path(byAge[i]), now - std::chrono::hours(10 - i));
  }
  // Shares the job- prefix but is a file, so the name alone must not make an entry count as a job
  // folder.
  std::ofstream(path("job-notes.txt")) << "not a folder";
  ASSERT_TRUE(demo::makeFolders(path("results")));
  std::string error;
  // The calls build on each other: 0 must leave all five folders for the next call, which removes
  // the two oldest, and the repeat then finds nothing above the limit.
  EXPECT_EQ(demo::pruneJobFolders(dir_.string(), 0, error), 0u) << "0 keeps all";
  EXPECT_EQ(demo::pruneJobFolders(dir_.string(), 3, error), 2u);
  EXPECT_EQ(demo::pruneJobFolders(dir_.string(), 3, error), 0u);
  EXPECT_EQ(error, "");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(fs::exists(path(byAge[i])), i >= 2) << byAge[i];
  }
  EXPECT_TRUE(fs::exists(path("job-notes.txt")));
  EXPECT_TRUE(fs::exists(path("results")));
}

// A write that cannot be made (here: a file where the folder should be,
// which stops root too) reports failure and never throws.
TEST_F(JobFilesTest, AWriteThatFailsReportsItAndThrowsNothing) {
  std::ofstream(path("file")) << "x";
  // Valid inputs, so that the path is the only thing that can make the writers fail.
  const cv::Mat image(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat depth(4, 4, CV_32F, cv::Scalar(2.0f));
  demo::JobSummary summary;
  EXPECT_FALSE(demo::writePairPng(path("file/pair1.png"), image, image));
  EXPECT_FALSE(demo::writeDepthPng(path("file/depth.png"), depth));
  EXPECT_LT(demo::writeCloudPly(path("file/cloud.ply"), depth, image, demo::StereoParams{}, 1), 0);
  EXPECT_FALSE(demo::writeSummaryJson(path("file/summary.json"), summary));
}

// A 4 x 3 map with depth at (0, 0) and (3, 1) only; the principal point is
// the image centre (1.5, 1).
TEST_F(JobFilesTest, CloudHoldsOnePointPerPixelWithDepthInTheCameraFrame) {
  cv::Mat depth = cv::Mat::zeros(3, 4, CV_32F);
  // at() takes the row first, so (1, 3) below is the pixel (3, 1).
  depth.at<float>(0, 0) = 2.0f;
  depth.at<float>(1, 3) = 4.0f;
  cv::Mat colour(3, 4, CV_8UC3, cv::Vec3b(10, 20, 30));
  demo::StereoParams params;
  params.focal = 100.0;
  ASSERT_EQ(demo::writeCloudPly(path("c.ply"), depth, colour, params, 1), 2);
  std::istringstream ply(read(path("c.ply")));
  std::string line;
  std::getline(ply, line);
  EXPECT_EQ(line, "ply");
  bool counted = false;
  while (std::getline(ply, line) && line != "end_header") {
    counted = counted || line == "element vertex 2";
  }
  EXPECT_TRUE(counted);
  double x, y, z;
  int r, g, b;
  ASSERT_TRUE(ply >> x >> y >> z >> r >> g >> b);
  // x is (column - 1.5) * depth / focal and y is (row - 1) * depth / focal. Pixel (0, 0) at depth
  // 2 gives -0.03 and -0.02; pixel (3, 1) at depth 4 gives 0.06 and 0.
  EXPECT_NEAR(x, -1.5 * 2.0 / 100.0, 1e-4);
  EXPECT_NEAR(y, -1.0 * 2.0 / 100.0, 1e-4);
  EXPECT_NEAR(z, 2.0, 1e-4);
  // OpenCV keeps blue first, while the cloud lists red first, so (10, 20, 30) comes back as 30,
  // 20, 10.
  EXPECT_EQ(r, 30);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 10);
  ASSERT_TRUE(ply >> x >> y >> z >> r >> g >> b);
  EXPECT_NEAR(x, 1.5 * 4.0 / 100.0, 1e-4);
  EXPECT_NEAR(y, 0.0, 1e-4);
  EXPECT_FALSE(ply >> x);

  // Every second row and column: (3, 1) is left out.
  EXPECT_EQ(demo::writeCloudPly(path("s.ply"), depth, colour, params, 2), 1);
  // The writer does not create the missing folder "none".
  EXPECT_EQ(demo::writeCloudPly(path("none/c.ply"), depth, colour, params, 1), -1);
}

TEST_F(JobFilesTest, DepthImageShowsNearRedFarBlueAndNoDepthBlack) {
  cv::Mat depth(1, 3, CV_32F);
  depth.at<float>(0, 0) = 1.0f;
  depth.at<float>(0, 1) = 4.0f;
  depth.at<float>(0, 2) = 0.0f;
  ASSERT_TRUE(demo::writeDepthPng(path("d.png"), depth));
  cv::Mat image = cv::imread(path("d.png"));
  ASSERT_EQ(image.size(), depth.size());
  cv::Vec3b near = image.at<cv::Vec3b>(0, 0), far = image.at<cv::Vec3b>(0, 1);
  // Channel 0 is blue and 2 is red. Only their order is compared, so the exact shades may change,
  // but a pixel without depth must be pure black.
  EXPECT_GT(near[2], near[0]);
  EXPECT_GT(far[0], far[2]);
  EXPECT_EQ(image.at<cv::Vec3b>(0, 2), cv::Vec3b(0, 0, 0));
}

TEST_F(JobFilesTest, PairImageHoldsBothImagesSideBySide) {
  cv::Mat a(4, 3, CV_8UC3, cv::Vec3b(1, 2, 3)), b(4, 5, CV_8UC3, cv::Vec3b(4, 5, 6));
  ASSERT_TRUE(demo::writePairPng(path("p.png"), a, b));
  cv::Mat image = cv::imread(path("p.png"));
  ASSERT_EQ(image.size(), cv::Size(8, 4));
  // Columns 2 and 3 are the two sides of the seam: the last column of a, which is 3 wide, and the
  // first of b.
  EXPECT_EQ(image.at<cv::Vec3b>(3, 2), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(image.at<cv::Vec3b>(0, 3), cv::Vec3b(4, 5, 6));
  // Heights of 4 and 5 cannot stand side by side, so the pair is refused.
  EXPECT_FALSE(demo::writePairPng(path("q.png"), a, cv::Mat(5, 5, CV_8UC3)));
}

TEST_F(JobFilesTest, SummaryCarriesTheResultAndTheErrorOnlyWithATruth) {
  demo::JobSummary failed;
  failed.job = 3;
  failed.error = "a \"quoted\" cause";
  ASSERT_TRUE(demo::writeSummaryJson(path("f.json"), failed));
  std::string f = read(path("f.json"));
  EXPECT_NE(f.find("\"job\": 3,"), std::string::npos);
  EXPECT_NE(f.find("\"result\": \"failed\""), std::string::npos);
  EXPECT_NE(f.find("\"error\": \"a \\\"quoted\\\" cause\""), std::string::npos);
  EXPECT_NE(f.find("\"ground_truth\": null"), std::string::npos);
  EXPECT_EQ(f.find("depth_error"), std::string::npos);

  demo::JobSummary done;
  done.job = 4;
  done.completed = true;
  done.has_truth = true;
  done.error_vs_truth.median_rel = 0.0079;
  done.frame = demo::sceneAt(7, 2.25);
  ASSERT_TRUE(demo::writeSummaryJson(path("d.json"), done));
  std::string d = read(path("d.json"));
  EXPECT_NE(d.find("\"result\": \"completed\""), std::string::npos);
  EXPECT_NE(d.find("\"scene\": {\n    \"seed\": 7,\n    \"time_s\": 2.2500\n  },"),
            std::string::npos)
      << d;
  // The opening quote in the search text keeps a key such as depth_error from matching.
  EXPECT_EQ(d.find("\"error\":"), std::string::npos);
  EXPECT_NE(d.find("\"median_rel\": 0.0079"), std::string::npos);
}

}  // namespace
