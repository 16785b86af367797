// The built-in scene of the demo: textured objects at known depths seen by
// three pinhole cameras on one horizontal line (left, centre, right), so that
// a reconstruction from the rendered images can be checked against the exact
// depth of every pixel of the centre view.
//
// The scene can move: a wall and a floor stay where they are, while a box, a
// disk, a plate and a sphere each travel along a closed path of their own
// (a Lissajous figure of a few tens of centimetres, periods of 7 to 13 s)
// and the light brightens and dims by a few per cent. Where each object is
// at scene time t follows from t and a seed alone (the seed shifts the
// phases of the paths), so a frame can be rendered again, and its depth
// known, from those two numbers.
#ifndef DEMO_SYNTHETICSCENE_H
#define DEMO_SYNTHETICSCENE_H

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

namespace demo {

// The camera rig. Camera i sits at x = (i - 1) * kBaseline in the centre
// camera's frame (x right, y down, z forward); all three look along +z with
// the same intrinsics, so every pair is already rectified.
struct CameraRig {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr double kFocal = 525.0;  // pixels
  static constexpr double kCx = 319.5;
  static constexpr double kCy = 239.5;
  static constexpr double kBaseline = 0.12;  // metres between neighbours
};

enum class View { Left = 0, Centre = 1, Right = 2 };

constexpr int kSceneObjects = 6;

// The scene at one instant: how far each object is moved from its place in
// the still scene (metres, camera frame) and the brightness of the light.
struct SceneFrame {
  bool moving = false;  // false: the still scene
  std::uint32_t seed = 0;
  double time_s = 0.0;
  std::array<std::array<double, 3>, kSceneObjects> offset{};
  double light = 1.0;
};

// The scene at time_s for seed; sceneAt(seed, 0) differs from the still
// scene. The still scene is SceneFrame{}.
SceneFrame sceneAt(std::uint32_t seed, double time_s);

// Renders one view as an 8-bit BGR image of CameraRig::kWidth x CameraRig::kHeight, each
// pixel the mean of 2 x 2 samples. The same view of the same frame always
// gives the same bytes.
cv::Mat renderView(View view, const SceneFrame& frame = SceneFrame{});

// Returns the depth (z, metres, CV_32F) of the surface seen through the
// centre of each pixel of the centre view; every pixel sees some surface.
cv::Mat centreDepth(const SceneFrame& frame = SceneFrame{});

// Renders frames of the moving scene several times faster than renderView,
// with the same bytes (kept in doubles, summed in the same order): the wall and the floor never move, so their shading
// is kept for each view, and only the pixels where a moving object shows
// are shaded again.
class SceneRenderer {
 public:
  SceneRenderer();
  cv::Mat render(View view, const SceneFrame& frame) const;

 private:
  std::array<cv::Mat, 3> m_still;  // CV_64FC3 summed shading of wall and floor
};

}  // namespace demo

#endif
