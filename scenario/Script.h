// The scenario file: one directive per line, read in full before anything is
// played so that a faulty file plays nothing.
//
// Blank lines and lines whose first non-blank character is '#' are ignored.
// Tokens are separated by blanks (space, tab, carriage return); a token in
// double quotes may hold blanks and the escapes \\ \" \n \r \t \xHH.
//
//   activate | deactivate | reset
//   cycle [N]
//   mode TEXT | start TEXT
//   camera IMAGE... | capture IMAGE... | cloud IMAGE...
//   provider WORD...          WORD: number, CODE:JOB (hex) or raise
//   service nil|live|gone|unreachable
//   ack ok|raise
//   output ImgOut_2dcdp1|ImgOut_2dcdp2 on|off
//
// IMAGE is WIDTHxHEIGHT followed by optional ,key=value items: bpp, px,
// fdiv, fmt, label. A value cannot hold a comma.
#ifndef SCENARIO_SCRIPT_H
#define SCENARIO_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "ProviderTypes.h"

namespace scenario {

enum class DirectiveKind {
  Activate,
  Deactivate,
  Reset,
  Cycle,
  Mode,
  Start,
  Camera,
  Capture,
  Cloud,
  Provider,
  Service,
  Ack,
  Output,
};

using rig::ProviderAnswer;
using rig::Service;

// One image of an image-set directive, with its defaults applied.
struct ScriptImage {
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t bpp;
  std::uint32_t pixelOctets;
  double fDiv;
  std::string format;
  std::string label;
};

// The fields a directive does not use keep their defaults.
struct Directive {
  int line = 0;
  DirectiveKind kind = DirectiveKind::Cycle;
  std::uint32_t count = 1;                // Cycle
  std::string text;                       // Mode, Start
  std::vector<ScriptImage> images;        // Camera, Capture, Cloud
  std::vector<ProviderAnswer> answers;    // Provider
  Service service = Service::Nil;         // Service
  bool raises = false;                    // Ack
  std::size_t output = 0;                 // Output: 0 ImgOut_2dcdp1, 1 ImgOut_2dcdp2
  bool on = false;                        // Output
};

struct ScriptError {
  int line = 0;
  std::string message;
};

// Reads a whole scenario. Returns false, with the first faulty line and what
// is wrong with it in error, when a line cannot be parsed; directives then
// holds the lines before it.
bool parseScript(std::istream& in, std::vector<Directive>& directives,
                 ScriptError& error);

// Returns the text with backslash, double quote and every byte outside
// printable ASCII written as the escapes the file format reads.
std::string escapeText(const std::string& text);

}  // namespace scenario

#endif
