// Depth of the centre view from the two rectified pairs the control component
// sends: [centre, left] and [centre, right]. Each pair gives a disparity map
// of the centre view by OpenCV's semi-global block matching; the two are fused
// into one map and turned into depth by z = focal * baseline / disparity.
#ifndef DEMO_RECONSTRUCTION_H
#define DEMO_RECONSTRUCTION_H

#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

namespace demo {

struct StereoParams {
  double focal = 525.0;    // pixels
  double baseline = 0.12;  // metres between the centre and each side camera
  int num_disparities = 80;  // a multiple of 16
  int block_size = 5;        // odd
};

struct DepthMap {
  cv::Mat disparity;  // CV_32F pixels, 0 where no disparity was found
  cv::Mat depth;      // CV_32F metres, 0 where no disparity was found
  double valid_fraction = 0.0;
};

// Returns the fused depth of the centre view. Both side images must have the
// centre image's size and type (8-bit, 1 or 3 channels). Where both pairs
// match and agree within one pixel their mean is taken, where they disagree
// the pixel has no depth, and where only one matches (at the borders and
// behind occluding edges) that one is taken.
DepthMap reconstructCentre(const cv::Mat& centre, const cv::Mat& left, const cv::Mat& right,
                           const StereoParams& params);

struct DepthError {
  std::size_t compared = 0;   // pixels with both an estimate and a truth
  double median_abs = 0.0;    // metres
  double mean_abs = 0.0;      // metres
  double median_rel = 0.0;    // |estimate - truth| / truth
  double within_5pct = 0.0;   // fraction of compared pixels
};

// Compares an estimated depth map with the true one over the pixels where the
// estimate is above 0. Refuses (compared = 0) when the sizes differ.
DepthError compareDepth(const cv::Mat& estimate, const cv::Mat& truth);

}  // namespace demo

#endif
