/*
 * Turns character output into whole lines of one shared, ordered log. What std::cout or std::cerr
 * receives goes to a LineSplitter, which holds it until a newline and then passes the prefixed
 * line to the Transcript. Locks nest in one order, splitter before transcript.
 */
#include "Transcript.h"

#include <iostream>
#include <utility>

namespace scenario {

Transcript::Transcript(std::streambuf* target) : m_out(target) {}

void Transcript::line(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_out << text << '\n';
  m_out.flush();
}

LineSplitter::LineSplitter(Transcript& transcript, std::string prefix)
    : m_transcript(transcript), m_prefix(std::move(prefix)) {}

LineSplitter::~LineSplitter() { finish(); }

void LineSplitter::finish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_pending.empty()) {
    m_transcript.line(m_prefix + m_pending);
    m_pending.clear();
  }
}

LineSplitter::int_type LineSplitter::overflow(int_type c) {
  // An eof argument carries no character to store, so nothing is appended and a non-eof value
  // reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  put(traits_type::to_char_type(c));
  return c;
}

std::streamsize LineSplitter::xsputn(const char* s, std::streamsize n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // One lock spans the run, so another thread's run cannot cut into it; "a\nb" appends a and
  // leaves b pending.
  for (std::streamsize i = 0; i < n; ++i) {
    put(s[i]);
  }
  return n;
}

// Callers must already hold m_mutex, which is not recursive.
void LineSplitter::put(char c) {
  if (c != '\n') {
    m_pending += c;
    return;
  }
  m_transcript.line(m_prefix + m_pending);
  m_pending.clear();
}

StandardStreamCapture::StandardStreamCapture(Transcript& transcript)
    : m_out(transcript, "out: "),
      m_err(transcript, "err: "),
      m_savedOut(std::cout.rdbuf(&m_out)),
      m_savedErr(std::cerr.rdbuf(&m_err)) {}

StandardStreamCapture::~StandardStreamCapture() {
  std::cout.flush();
  std::cerr.flush();
  // The saved buffers return before the splitters are destroyed, so neither stream is left
  // pointing at a dead buffer.
  std::cout.rdbuf(m_savedOut);
  std::cerr.rdbuf(m_savedErr);
  m_out.finish();
  m_err.finish();
}

}  // namespace scenario
