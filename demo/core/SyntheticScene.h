// The built-in scene of the demo: textured objects at known depths seen by
// three pinhole cameras on one horizontal line (left, centre, right), so that
// a reconstruction from the rendered images can be checked against the exact
// depth of every pixel of the centre view.
#ifndef DEMO_SYNTHETICSCENE_H
#define DEMO_SYNTHETICSCENE_H

#include <opencv2/core.hpp>

namespace demo {

// The camera rig. Camera i sits at x = (i - 1) * kBaseline in the centre
// camera's frame (x right, y down, z forward); all three look along +z with
// the same intrinsics, so every pair is already rectified.
struct Rig {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr double kFocal = 525.0;  // pixels
  static constexpr double kCx = 319.5;
  static constexpr double kCy = 239.5;
  static constexpr double kBaseline = 0.12;  // metres between neighbours
};

enum class View { Left = 0, Centre = 1, Right = 2 };

// Renders one view as an 8-bit BGR image of Rig::kWidth x Rig::kHeight, each
// pixel the mean of 2 x 2 samples. The same view always gives the same bytes.
cv::Mat renderView(View view);

// Returns the depth (z, metres, CV_32F) of the surface seen through the
// centre of each pixel of the centre view; every pixel sees some surface.
cv::Mat centreDepth();

}  // namespace demo

#endif
