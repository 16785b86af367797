#include "ImageFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>

#include <opencv2/imgcodecs.hpp>

namespace demo {
namespace {

std::string lower(std::string s) {
  for (char& ch : s) {
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return s;
}

// Splits "<stem>_<i>.<png|ppm>" into stem and i; false for any other name.
bool tripletMember(const std::string& name, std::string& stem, int& index) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < 3 || name[dot - 2] != '_') {
    return false;
  }
  std::string ext = lower(name.substr(dot + 1));
  char digit = name[dot - 1];
  if ((ext != "png" && ext != "ppm") || digit < '0' || digit > '2') {
    return false;
  }
  stem = name.substr(0, dot - 2);
  index = digit - '0';
  return true;
}

// Largest file taken: far above a 640 x 480 PPM (0.9 MB), so that a stray
// huge file is refused before it is read into memory.
constexpr std::streamoff kMaxFileOctets = 64 << 20;

// PNG's eight-octet signature, and "P6" or "P3" (binary or plain PPM)
// followed by white space.
bool pngOrPpm(const std::vector<unsigned char>& octets) {
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (octets.size() >= sizeof kPng && std::memcmp(octets.data(), kPng, sizeof kPng) == 0) {
    return true;
  }
  return octets.size() >= 3 && octets[0] == 'P' && (octets[1] == '6' || octets[1] == '3') &&
         std::isspace(octets[2]) != 0;
}

// Reads a decimal number of at most ten digits at octets[at], after white
// space and "#" comments (PPM's header syntax).
bool ppmNumber(const std::vector<unsigned char>& octets, std::size_t& at, long& value) {
  while (at < octets.size() && (std::isspace(octets[at]) != 0 || octets[at] == '#')) {
    if (octets[at] == '#') {
      while (at < octets.size() && octets[at] != '\n') {
        ++at;
      }
    } else {
      ++at;
    }
  }
  std::size_t digits = 0;
  value = 0;
  for (; at < octets.size() && std::isdigit(octets[at]) != 0 && digits < 10; ++at, ++digits) {
    value = value * 10 + (octets[at] - '0');
  }
  return digits > 0 && (at == octets.size() || std::isdigit(octets[at]) == 0);
}

// The width and height a PNG's IHDR chunk or a PPM's header gives; false
// when the header is cut short or malformed.
bool headerSize(const std::vector<unsigned char>& octets, long& width, long& height) {
  if (octets[0] == 'P') {
    std::size_t at = 2;
    return ppmNumber(octets, at, width) && ppmNumber(octets, at, height);
  }
  // Signature (8), chunk length (4), "IHDR", width and height (4 each, big-endian).
  if (octets.size() < 24 || std::memcmp(octets.data() + 12, "IHDR", 4) != 0) {
    return false;
  }
  auto bigEndian = [&](std::size_t at) {
    return static_cast<long>(std::uint32_t(octets[at]) << 24 | std::uint32_t(octets[at + 1]) << 16 |
                             std::uint32_t(octets[at + 2]) << 8 | std::uint32_t(octets[at + 3]));
  };
  width = bigEndian(16);
  height = bigEndian(20);
  return true;
}

std::string sizeText(long width, long height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Reads path into image when its content is PNG or PPM of width x height.
// The signature is checked on the octets that are then decoded, so OpenCV's
// other decoders never see a file of the folder, and the header's size
// before decoding, so a header that promises a huge image costs nothing
// (OpenCV reserves the image before it reads the pixels, and throws for a
// size beyond its limits).
bool readImage(const std::string& path, int width, int height, cv::Mat& image,
               std::string& error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0 || size > kMaxFileOctets) {
    error = size < 0 ? "cannot read '" + path + "'"
                     : "'" + path + "' is larger than " +
                           std::to_string(kMaxFileOctets >> 20) + " MiB";
    return false;
  }
  in.seekg(0);
  std::vector<unsigned char> octets(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(octets.data()), size)) {
    error = "cannot read '" + path + "'";
    return false;
  }
  if (!pngOrPpm(octets)) {
    error = "'" + path + "' is not a PNG or PPM file";
    return false;
  }
  long headerWidth = 0;
  long headerHeight = 0;
  if (!headerSize(octets, headerWidth, headerHeight)) {
    error = "'" + path + "' has no complete PNG or PPM header";
    return false;
  }
  if (headerWidth != width || headerHeight != height) {
    error = "'" + path + "' is " + sizeText(headerWidth, headerHeight) + ", not " +
            sizeText(width, height);
    return false;
  }
  try {
    image = cv::imdecode(octets, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    error = "cannot decode '" + path + "': " + e.err;
    return false;
  }
  if (image.empty()) {
    error = "cannot decode '" + path + "' as a PNG or PPM image";
    return false;
  }
  if (image.cols != width || image.rows != height) {
    error = "'" + path + "' is " + sizeText(image.cols, image.rows) + ", not " +
            sizeText(width, height);
    return false;
  }
  return true;
}

}  // namespace

bool loadImageFolder(const std::string& dir, int width, int height, std::vector<Triplet>& triplets,
                     std::string& error) {
  triplets.clear();
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "image folder '" + dir + "' does not exist or is not a folder";
    return false;
  }
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    error = "image folder '" + dir + "' cannot be read";
    return false;
  }
  std::map<std::string, std::array<std::string, 3>> members;
  bool duplicate = false;
  while (dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name, stem;
    int index = 0;
    if (!tripletMember(name, stem, index)) {
      continue;
    }
    std::string& slot = members[stem][index];
    if (!slot.empty()) {
      error = "image folder '" + dir + "' holds both '" + slot + "' and '" + name + "'";
      duplicate = true;
      break;
    }
    slot = name;
  }
  ::closedir(d);
  if (duplicate) {
    return false;
  }
  if (members.empty()) {
    error = "image folder '" + dir + "' holds no image triplet (<stem>_0, _1, _2 .png or .ppm)";
    return false;
  }
  const std::string base = dir.back() == '/' ? dir : dir + "/";
  for (const auto& m : members) {
    Triplet t;
    for (int i = 0; i < 3; ++i) {
      if (m.second[i].empty()) {
        error = "image triplet '" + base + m.first + "' has no image " + std::to_string(i) +
                " (" + m.first + "_" + std::to_string(i) + ".png or .ppm)";
        return false;
      }
      if (!readImage(base + m.second[i], width, height, t[i], error)) {
        return false;
      }
    }
    triplets.push_back(t);
  }
  return true;
}

}  // namespace demo
