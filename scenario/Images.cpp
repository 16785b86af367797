/*
 * Builds camera images whose pixel octets can be reproduced from a label, and finds the label
 * again from an image's leading octets. makeImage fills the pixels from pixelPattern, which draws
 * 64-bit words from a generator seeded with a hash of the label. An image must be remembered in
 * the catalog before labelOf can name it, because the lookup compares against the stored heads
 * alone.
 */
#include "Images.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace scenario {
namespace {

// Enough octets that two labels' patterns agree on all of them only by a
// vanishing chance.
constexpr std::size_t kKeptOctets = 32;

std::uint64_t labelSeed(const std::string& label) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : label) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Advances state and returns a mixed copy of it, so repeated calls on one variable give successive
// words of a sequence fixed by its first value.
std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

std::vector<std::uint8_t> pixelPattern(const std::string& label, std::size_t count) {
  std::vector<std::uint8_t> octets(count);
  std::uint64_t state = labelSeed(label);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 8 == 0) {
      word = splitmix(state);
    }
    // Shifting takes the lowest octet first whatever the host's byte order: i = 10 gives bits 16
    // to 23 of the second word.
    octets[i] = static_cast<std::uint8_t>(word >> (8 * (i % 8)));
  }
  return octets;
}

RTC::CameraImage makeImage(const ScriptImage& described) {
  RTC::CameraImage image;
  image.tm.sec = 0;
  image.tm.nsec = 0;
  image.width = described.width;
  image.height = described.height;
  image.bpp = described.bpp;
  image.format = described.format.c_str();
  image.fDiv = described.fDiv;
  const std::vector<std::uint8_t> octets = pixelPattern(described.label, described.pixelOctets);
  image.pixels.length(static_cast<CORBA::ULong>(octets.size()));
  // data() of an empty vector may be null, which memcpy must not be given even for zero octets.
  if (!octets.empty()) {
    std::memcpy(image.pixels.get_buffer(), octets.data(), octets.size());
  }
  return image;
}

void ImageCatalog::remember(const std::string& label, const RTC::CameraImage& image) {
  const std::size_t n = std::min<std::size_t>(image.pixels.length(), kKeptOctets);
  const CORBA::Octet* data = image.pixels.get_buffer();
  m_entries.push_back(Entry{label, std::vector<std::uint8_t>(data, data + n)});
}

std::string ImageCatalog::labelOf(const RTC::CameraImage& image) const {
  const std::size_t length = image.pixels.length();
  if (length == 0) {
    return "?";
  }
  const CORBA::Octet* data = image.pixels.get_buffer();
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
    const std::size_t n = std::min(length, it->head.size());
    // Without n > 0, an entry remembered from an image with no pixels would match every image.
    if (n > 0 && std::equal(it->head.begin(), it->head.begin() + n, data)) {
      return it->label;
    }
  }
  return "?";
}

std::string ImageCatalog::describe(const RTC::CameraImage& image) const {
  char fdiv[64];
  std::snprintf(fdiv, sizeof fdiv, "%g", static_cast<double>(image.fDiv));
  const char* format = image.format.in();
  return labelOf(image) + ":" + std::to_string(image.width) + "x" +
         std::to_string(image.height) + ",bpp=" + std::to_string(image.bpp) +
         ",fdiv=" + fdiv + ",fmt=\"" + escapeText(format ? format : "") +
         "\",px=" + std::to_string(image.pixels.length());
}

}  // namespace scenario
