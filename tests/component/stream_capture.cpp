/*
 * Swaps the buffers of std::cout and std::cerr for string buffers and hands back what was written
 * as lines.
 */
#include "stream_capture.h"

#include <iostream>

namespace quorvex_test {
namespace {

std::vector<std::string> splitLines(std::ostringstream& stream) {
  std::vector<std::string> lines;
  std::istringstream in(stream.str());
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // Empties the text but keeps the same buffer object, so the redirected stream goes on writing
  // into it.
  stream.str("");
  return lines;
}

}  // namespace

StreamCapture::StreamCapture()
    : m_oldOut(std::cout.rdbuf(m_out.rdbuf())),
      m_oldErr(std::cerr.rdbuf(m_err.rdbuf())) {}

StreamCapture::~StreamCapture() {
  std::cout.rdbuf(m_oldOut);
  std::cerr.rdbuf(m_oldErr);
}

std::vector<std::string> StreamCapture::takeOut() { return splitLines(m_out); }

std::vector<std::string> StreamCapture::takeErr() { return splitLines(m_err); }

}  // namespace quorvex_test
