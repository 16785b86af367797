#include "FrameLog.h"

namespace demo {

std::uint64_t digestOf(const unsigned char* data, std::size_t size) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::size_t i = 0; i < size; ++i) {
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
}

// Newest first, so that a digest noted again gives its latest frame.
bool FrameLog::find(std::uint64_t digest, SceneFrame& frame) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
    if (it->first == digest) {
      frame = it->second;
      return true;
    }
  }
  return false;
}

}  // namespace demo
