/*
 * Computes depth for the centre view and measures it against a known truth. reconstructCentre()
 * runs the same matcher once per side, mirroring the left pair so that both runs search in the
 * same direction, then fuses the two disparity maps pixel by pixel. Zero means "no value" in both
 * disparity and depth, and compareDepth() relies on that to skip pixels.
 */
#include "Reconstruction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace demo {
namespace {

cv::Mat grey(const cv::Mat& image) {
  if (image.channels() == 1) {
    return image;
  }
  cv::Mat g;
  cv::cvtColor(image, g, cv::COLOR_BGR2GRAY);
  return g;
}

// Disparity (pixels, CV_32F, 0 = none) of the reference view against a view
// whose camera sits to its right: a point at x in the reference is at
// x - disparity in the other view.
cv::Mat matchToRight(const cv::Mat& reference, const cv::Mat& other, const StereoParams& p) {
  int channels = 1;
  int area = p.block_size * p.block_size * channels;
  // The smoothness penalties grow with the block's area: block size 5 gives 200 for a disparity
  // step of one and 800 for larger steps. The second must stay above the first.
  cv::Ptr<cv::StereoSGBM> sgbm =
      cv::StereoSGBM::create(0, p.num_disparities, p.block_size, 8 * area, 32 * area, 1, 63, 10,
                             100, 2, cv::StereoSGBM::MODE_SGBM);
  cv::Mat fixed;
  sgbm->compute(reference, other, fixed);
  cv::Mat disparity;
  // The matcher returns fixed-point values with four fractional bits, so 168 means 10.5 pixels.
  fixed.convertTo(disparity, CV_32F, 1.0 / 16.0);
  // Pixels without a match come out negative; this turns them into 0.
  cv::threshold(disparity, disparity, 0.0, 0.0, cv::THRESH_TOZERO);
  return disparity;
}

}  // namespace

DepthMap reconstructCentre(const cv::Mat& centre, const cv::Mat& left, const cv::Mat& right,
                           const StereoParams& params) {
  cv::Mat c = grey(centre), l = grey(left), r = grey(right);
  // The right camera is to the centre's right; the left one is to its left,
  // which mirroring both images turns into the same arrangement.
  cv::Mat from_right = matchToRight(c, r, params);
  cv::Mat c_flipped, l_flipped, from_left;
  cv::flip(c, c_flipped, 1);
  cv::flip(l, l_flipped, 1);
  // Mirrored back, so that its columns line up with from_right.
  cv::flip(matchToRight(c_flipped, l_flipped, params), from_left, 1);

  DepthMap out;
  out.disparity = cv::Mat::zeros(c.size(), CV_32F);
  out.depth = cv::Mat::zeros(c.size(), CV_32F);
  // With the default parameters this is 63, so a disparity of 31.5 pixels gives 2 m.
  const double fb = params.focal * params.baseline;
  std::size_t valid = 0;
  for (int y = 0; y < c.rows; ++y) {
    const float* a = from_right.ptr<float>(y);
    const float* b = from_left.ptr<float>(y);
    float* d = out.disparity.ptr<float>(y);
    float* z = out.depth.ptr<float>(y);
    for (int x = 0; x < c.cols; ++x) {
      float fused = 0.0f;
      if (a[x] > 0.0f && b[x] > 0.0f) {
        // 30.0 and 30.8 give 30.4, while 30 and 32 differ by more than one pixel and give no
        // depth.
        fused = std::fabs(a[x] - b[x]) <= 1.0f ? 0.5f * (a[x] + b[x]) : 0.0f;
      } else {
        // At least one of the two is 0 here, so the maximum is the single match, or 0 when there
        // is none.
        fused = std::max(a[x], b[x]);
      }
      if (fused > 0.0f) {
        d[x] = fused;
        z[x] = static_cast<float>(fb / fused);
        ++valid;
      }
    }
  }
  out.valid_fraction = c.total() == 0 ? 0.0 : static_cast<double>(valid) / static_cast<double>(c.total());
  return out;
}

// Maps that are not CV_32F are refused like those of differing size, and pixels without a true
// depth are left out too.
DepthError compareDepth(const cv::Mat& estimate, const cv::Mat& truth) {
  DepthError e;
  if (estimate.size() != truth.size() || estimate.type() != CV_32F || truth.type() != CV_32F) {
    return e;
  }
  std::vector<double> abs_err, rel_err;
  double sum = 0.0;
  std::size_t within = 0;
  for (int y = 0; y < estimate.rows; ++y) {
    const float* est = estimate.ptr<float>(y);
    const float* tru = truth.ptr<float>(y);
    for (int x = 0; x < estimate.cols; ++x) {
      if (est[x] <= 0.0f || tru[x] <= 0.0f) {
        continue;
      }
      double err = std::fabs(static_cast<double>(est[x]) - tru[x]);
      abs_err.push_back(err);
      rel_err.push_back(err / tru[x]);
      sum += err;
      within += err <= 0.05 * tru[x] ? 1 : 0;
    }
  }
  // With no pixel to compare, the divisions and the medians below would be undefined.
  if (abs_err.empty()) {
    return e;
  }
  auto median = [](std::vector<double>& v) {
    // For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    // nth_element reorders the vector, which nothing reads afterwards.
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
  };
  e.compared = abs_err.size();
  e.mean_abs = sum / static_cast<double>(e.compared);
  e.median_abs = median(abs_err);
  e.median_rel = median(rel_err);
  e.within_5pct = static_cast<double>(within) / static_cast<double>(e.compared);
  return e;
}

}  // namespace demo
