/*
 * Remembers which scene frame belongs to which image digest, in a bounded table under a mutex and,
 * when the environment names one, in a text file. note() writes to both; find() tries the table
 * first and reads the file only when that fails.
 */
#include "FrameLog.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace demo {
namespace {

// The file of DEMO_FRAME_LOG, or null.
const char* sharedFile() {
  // An empty value counts as unset.
  const char* path = std::getenv("DEMO_FRAME_LOG");
  return path != nullptr && path[0] != '\0' ? path : nullptr;
}

void appendTo(const char* path, std::uint64_t digest, const SceneFrame& frame) {
  if (std::FILE* f = std::fopen(path, "a")) {
    // 17 significant digits bring a double back unchanged, so sceneAt() gets the very time that
    // was noted.
    std::fprintf(f, "%016" PRIx64 " %d %" PRIu32 " %.17g\n", digest, frame.moving ? 1 : 0,
                 frame.seed, frame.time_s);
    std::fclose(f);
  }
}

// The last frame noted in the file under digest.
bool findIn(const char* path, std::uint64_t digest, SceneFrame& frame) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) {
    return false;
  }
  bool found = false;
  std::uint64_t d = 0;
  int moving = 0;
  std::uint32_t seed = 0;
  double time_s = 0.0;
  // Reads on after a match, because lines are appended and the last match is the newest. An entry
  // without four readable fields ends the search.
  while (std::fscanf(f, "%" SCNx64 " %d %" SCNu32 " %lf", &d, &moving, &seed, &time_s) == 4) {
    if (d == digest) {
      frame = moving != 0 ? sceneAt(seed, time_s) : SceneFrame{};
      found = true;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

std::uint64_t digestOf(const unsigned char* data, std::size_t size) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::size_t i = 0; i < size; ++i) {
    // The product wraps modulo 2^64, as FNV-1a intends; empty input returns the start value.
    h = (h ^ data[i]) * 0x100000001B3ull;
  }
  return h;
}

FrameLog& FrameLog::shared() {
  static FrameLog log;
  return log;
}

void FrameLog::note(std::uint64_t digest, const SceneFrame& frame) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frames.emplace_back(digest, frame);
  if (m_frames.size() > kKept) {
    m_frames.pop_front();
  }
  if (const char* path = sharedFile()) {
    appendTo(path, digest, frame);
  }
}

// Newest first, so that a digest noted again gives its latest frame.
bool FrameLog::find(std::uint64_t digest, SceneFrame& frame) const {
  {
    // The inner block releases the lock before the slower file search.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
      if (it->first == digest) {
        frame = it->second;
        return true;
      }
    }
  }
  const char* path = sharedFile();
  return path != nullptr && findIn(path, digest, frame);
}

}  // namespace demo
