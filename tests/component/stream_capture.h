// Capture of the component's two streams, for tests that read its lines.
#ifndef QUORVEX_TESTS_COMPONENT_STREAM_CAPTURE_H
#define QUORVEX_TESTS_COMPONENT_STREAM_CAPTURE_H

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace quorvex_test {

// Redirects std::cout and std::cerr into buffers for its lifetime.
class StreamCapture {
 public:
  StreamCapture();
  ~StreamCapture();
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  // Returns the lines written since construction or the last take, and
  // forgets them.
  std::vector<std::string> takeOut();
  std::vector<std::string> takeErr();

 private:
  std::ostringstream m_out;
  std::ostringstream m_err;
  std::streambuf* m_oldOut;
  std::streambuf* m_oldErr;
};

}  // namespace quorvex_test

#endif
