// The transcript of a scenario: one ordered sequence of lines, in which the
// component's standard output and standard error and the player's own lines
// meet in the order they were written.
#ifndef SCENARIO_TRANSCRIPT_H
#define SCENARIO_TRANSCRIPT_H

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace scenario {

// Appends whole lines to a stream buffer, each flushed at once so that a
// transcript cut short by a crash still shows the lines before it.
class Transcript {
 public:
  // Writes into target, which must outlive the transcript; taking the buffer
  // rather than the stream lets the transcript go to the original buffer of
  // std::cout while std::cout itself is captured.
  explicit Transcript(std::streambuf* target);

  // Appends text and an end of line. Safe from any thread.
  void line(const std::string& text);

 private:
  std::mutex m_mutex;
  std::ostream m_out;
};

// A stream buffer that cuts what is written into lines and appends each to a
// transcript behind a prefix ("out: ", "err: ").
class LineSplitter : public std::streambuf {
 public:
  LineSplitter(Transcript& transcript, std::string prefix);
  ~LineSplitter() override;

  // Appends an unfinished last line, if any.
  void finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  void put(char c);

  Transcript& m_transcript;
  std::string m_prefix;
  std::string m_pending;
  std::mutex m_mutex;
};

// While it lives, std::cout and std::cerr write into the transcript as
// "out: " and "err: " lines; their own buffers come back when it ends.
class StandardStreamCapture {
 public:
  explicit StandardStreamCapture(Transcript& transcript);
  ~StandardStreamCapture();
  StandardStreamCapture(const StandardStreamCapture&) = delete;
  StandardStreamCapture& operator=(const StandardStreamCapture&) = delete;

 private:
  LineSplitter m_out;
  LineSplitter m_err;
  std::streambuf* m_savedOut;
  std::streambuf* m_savedErr;
};

}  // namespace scenario

#endif
