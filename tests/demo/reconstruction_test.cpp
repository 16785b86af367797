#include "Reconstruction.h"
#include "SyntheticScene.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using demo::CameraRig;

// The stated bound of the demo: on the synthetic scene, the median depth
// error of the fused map is under 2 % (about 0.8 % measured), and more than
// 95 % of the pixels get a depth.
constexpr double kMedianRelBound = 0.02;
constexpr double kMinValid = 0.95;

class SyntheticReconstruction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    map_ = new demo::DepthMap(demo::reconstructCentre(
        demo::renderView(demo::View::Centre), demo::renderView(demo::View::Left),
        demo::renderView(demo::View::Right), demo::StereoParams()));
    truth_ = new cv::Mat(demo::centreDepth());
  }
  static void TearDownTestSuite() {
    delete map_;
    delete truth_;
  }
  // Returns the fraction of pixels with depth in columns [x0, x1).
  static double validIn(int x0, int x1) {
    cv::Mat strip = map_->depth.colRange(x0, x1);
    return static_cast<double>(cv::countNonZero(strip > 0.0f)) / static_cast<double>(strip.total());
  }

  static demo::DepthMap* map_;
  static cv::Mat* truth_;
};

demo::DepthMap* SyntheticReconstruction::map_ = nullptr;
cv::Mat* SyntheticReconstruction::truth_ = nullptr;

TEST_F(SyntheticReconstruction, DepthIsWithinTheBound) {
  demo::DepthError e = demo::compareDepth(map_->depth, *truth_);
  EXPECT_GT(map_->valid_fraction, kMinValid);
  EXPECT_LT(e.median_rel, kMedianRelBound);
  EXPECT_GT(e.within_5pct, 0.95);
}

// One probe on each object of the scene: the median estimate of a 9 x 9
// window is within 3 % of the true depth at its centre.
TEST_F(SyntheticReconstruction, EachObjectLiesAtItsDepth) {
  struct Probe {
    const char* object;
    int x, y;
  };
  // clang-format off
  const Probe probes[] = {
      // object                x    y
      {"box at 1.5 m",         215, 240},
      {"disk at 2.2 m",        403, 216},
      {"sphere near 2.3 m",    110, 270},
      {"plate at 3.0 m",       330, 310},
      {"wall at 4.0 m",        600,  50},
      {"floor",                320, 460},
  };
  // clang-format on
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.object);
    std::vector<float> window;
    for (int y = p.y - 4; y <= p.y + 4; ++y) {
      for (int x = p.x - 4; x <= p.x + 4; ++x) {
        window.push_back(map_->depth.at<float>(y, x));
      }
    }
    std::nth_element(window.begin(), window.begin() + 40, window.end());
    float truth = truth_->at<float>(p.y, p.x);
    EXPECT_NEAR(window[40], truth, 0.03 * truth);
  }
}

// Each pair alone leaves a band of num_disparities columns without a match
// on one side; the other pair covers it.
TEST_F(SyntheticReconstruction, BordersAreFilledFromTheOtherPair) {
  const int band = demo::StereoParams().num_disparities;
  EXPECT_GT(validIn(0, band), 0.9);
  EXPECT_GT(validIn(CameraRig::kWidth - band, CameraRig::kWidth), 0.9);
}

// Side views made by shifting a random texture: the left one by dl pixels to
// the right, the right one by dr to the left, as cameras at those
// disparities see a fronto-parallel plane.
TEST(Reconstruction, FusesAgreeingPairsAndDropsDisagreeingOnes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grey(0, 255);
  cv::Mat centre(120, 200, CV_8U);
  for (auto it = centre.begin<uchar>(); it != centre.end<uchar>(); ++it) {
    *it = static_cast<uchar>(grey(rng));
  }
  auto shifted = [&](int dx) {
    cv::Mat out = cv::Mat::zeros(centre.size(), CV_8U);
    cv::Rect src(std::max(0, -dx), 0, centre.cols - std::abs(dx), centre.rows);
    cv::Rect dst(std::max(0, dx), 0, src.width, src.height);
    centre(src).copyTo(out(dst));
    return out;
  };
  struct Case {
    int dl, dr;
    bool agree;
  };
  const Case cases[] = {{20, 20, true}, {12, 12, true}, {20, 10, false}};
  demo::StereoParams params;
  params.num_disparities = 32;
  for (const Case& c : cases) {
    SCOPED_TRACE("dl " + std::to_string(c.dl) + ", dr " + std::to_string(c.dr));
    demo::DepthMap map = demo::reconstructCentre(centre, shifted(c.dl), shifted(-c.dr), params);
    cv::Mat middle = map.disparity(cv::Rect(60, 20, 80, 80));
    double valid = static_cast<double>(cv::countNonZero(middle > 0.0f)) / static_cast<double>(middle.total());
    if (c.agree) {
      EXPECT_GT(valid, 0.95);
      EXPECT_NEAR(cv::mean(middle, middle > 0.0f)[0], c.dl, 0.25);
      EXPECT_NEAR(map.depth.at<float>(60, 100), params.focal * params.baseline / c.dl,
                  0.02 * params.focal * params.baseline / c.dl);
    } else {
      EXPECT_LT(valid, 0.05);
    }
  }
}

TEST(DepthComparison, CountsOnlyPixelsWithAnEstimate) {
  cv::Mat truth(2, 4, CV_32F, cv::Scalar(2.0f));
  struct Case {
    const char* name;
    cv::Mat estimate;
    std::size_t compared;
    double median_rel, within_5pct;
  };
  cv::Mat half_missing(2, 4, CV_32F, cv::Scalar(2.2f));
  half_missing.row(0).setTo(0.0f);
  const Case cases[] = {
      {"exact", truth.clone(), 8, 0.0, 1.0},
      {"10 % too far, half without depth", half_missing, 4, 0.1, 0.0},
      {"no depth at all", cv::Mat::zeros(2, 4, CV_32F), 0, 0.0, 0.0},
      {"another size", cv::Mat(3, 4, CV_32F, cv::Scalar(2.0f)), 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    demo::DepthError e = demo::compareDepth(c.estimate, truth);
    EXPECT_EQ(e.compared, c.compared);
    EXPECT_NEAR(e.median_rel, c.median_rel, 1e-6);
    EXPECT_NEAR(e.within_5pct, c.within_5pct, 1e-9);
  }
}

}  // namespace
