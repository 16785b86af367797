// Which frame of the synthetic scene a published image set shows, so that
// the provider can measure a job's depth against the true depth of that very
// set. The source notes every frame it publishes under a digest of its
// centre image; the provider looks up the digest of a job's centre image.
// The control component copies the pixels unchanged, so the digests match.
//
// Both demo modules link this library, so shared() is one table for the
// whole process. It keeps the last kKept frames (a minute of sets at 4 Hz,
// far longer than a set waits as a backup); older ones are forgotten, and a
// set that was never noted (a folder of images, another source) is not
// found. All members may be called from any thread.
//
// When the source and the provider run in processes of their own, the
// environment variable DEMO_FRAME_LOG names a file both use: note() also
// appends a line "digest moving seed time" to it, and find() reads it when
// the digest is not in the process's own table.
#ifndef DEMO_FRAMELOG_H
#define DEMO_FRAMELOG_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "SyntheticScene.h"

namespace demo {

// 64-bit FNV-1a digest of size octets.
std::uint64_t digestOf(const unsigned char* data, std::size_t size);

class FrameLog {
 public:
  static constexpr std::size_t kKept = 256;

  static FrameLog& shared();

  void note(std::uint64_t digest, const SceneFrame& frame);
  // Refuses when digest was never noted or has been forgotten.
  bool find(std::uint64_t digest, SceneFrame& frame) const;

 private:
  mutable std::mutex m_mutex;
  std::deque<std::pair<std::uint64_t, SceneFrame>> m_frames;  // oldest first
};

}  // namespace demo

#endif
