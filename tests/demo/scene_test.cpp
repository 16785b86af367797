// The moving synthetic scene: frames follow from seed and time alone, the
// fast renderer gives renderView's bytes, every frame's true depth is the one
// a reconstruction of that frame matches, and the frame log finds a set's
// frame by its centre image.
#include "FrameLog.h"
#include "Reconstruction.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

namespace {

using demo::SceneFrame;
using demo::View;

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

std::uint64_t digest(const cv::Mat& image) {
  return demo::digestOf(image.data, image.total() * image.elemSize());
}

TEST(MovingScene, FramesFollowFromSeedAndTimeAndDiffer) {
  const cv::Mat a = demo::renderView(View::Centre, demo::sceneAt(1, 3.0));
  EXPECT_TRUE(same(a, demo::renderView(View::Centre, demo::sceneAt(1, 3.0))));
  EXPECT_FALSE(same(a, demo::renderView(View::Centre, demo::sceneAt(1, 3.25))));
  EXPECT_FALSE(same(a, demo::renderView(View::Centre, demo::sceneAt(2, 3.0))));
  EXPECT_FALSE(same(a, demo::renderView(View::Centre)));
  const SceneFrame f = demo::sceneAt(1, 3.0);
  EXPECT_FALSE(same(demo::centreDepth(f), demo::centreDepth(demo::sceneAt(1, 3.25))));
  EXPECT_NE(f.light, 1.0);
}

// The renderer keeps the wall's and the floor's shading; a fault there shows
// as a byte that differs from a full rendering, at the objects' edges above
// all. Frames spread over the paths' periods.
TEST(MovingScene, RendererGivesTheBytesOfAFullRendering) {
  const demo::SceneRenderer renderer;
  for (double t : {0.0, 4.5, 11.75}) {
    SCOPED_TRACE(t);
    const SceneFrame frame = demo::sceneAt(5, t);
    for (View v : {View::Left, View::Centre, View::Right}) {
      EXPECT_TRUE(same(renderer.render(v, frame), demo::renderView(v, frame)));
    }
  }
}

// A reconstruction of a moved frame matches that frame's true depth within
// the demo's bound, and not the still scene's: the truth must be the set's.
TEST(MovingScene, ReconstructionMatchesTheTrueDepthOfItsOwnFrame) {
  const SceneFrame frame = demo::sceneAt(3, 6.5);
  demo::DepthMap map = demo::reconstructCentre(demo::renderView(View::Centre, frame),
                                               demo::renderView(View::Left, frame),
                                               demo::renderView(View::Right, frame),
                                               demo::StereoParams());
  demo::DepthError own = demo::compareDepth(map.depth, demo::centreDepth(frame));
  demo::DepthError still = demo::compareDepth(map.depth, demo::centreDepth());
  EXPECT_LT(own.median_rel, 0.02);
  EXPECT_GT(own.within_5pct, 0.95);
  EXPECT_LT(still.within_5pct, own.within_5pct - 0.05);
}

TEST(FrameLog, FindsNotedFramesUntilTheyAreForgotten) {
  demo::FrameLog log;
  SceneFrame found;
  log.note(11, demo::sceneAt(1, 0.25));
  log.note(12, demo::sceneAt(1, 0.5));
  ASSERT_TRUE(log.find(11, found));
  EXPECT_EQ(found.time_s, 0.25);
  EXPECT_FALSE(log.find(13, found));
  for (std::uint64_t d = 100; d < 100 + demo::FrameLog::kKept - 1; ++d) {
    log.note(d, SceneFrame{});
  }
  EXPECT_FALSE(log.find(11, found));
  ASSERT_TRUE(log.find(12, found));
  EXPECT_EQ(found.time_s, 0.5);
  // The digest tells frames apart by their pixels.
  const cv::Mat a = demo::renderView(View::Centre, demo::sceneAt(1, 1.0));
  cv::Mat b = a.clone();
  b.at<cv::Vec3b>(479, 639)[0] ^= 1;
  EXPECT_NE(digest(a), digest(b));
}

}  // namespace
