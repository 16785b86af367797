#include "ImageFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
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

// Reads path into image when its content is PNG or PPM. The signature is
// checked on the octets that are then decoded, so OpenCV's other decoders
// never see a file of the folder.
bool readImage(const std::string& path, cv::Mat& image, std::string& error) {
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
  image = cv::imdecode(octets, cv::IMREAD_COLOR);
  if (image.empty()) {
    error = "cannot decode '" + path + "' as a PNG or PPM image";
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
      std::string path = base + m.second[i];
      if (!readImage(path, t[i], error)) {
        return false;
      }
      if (t[i].cols != width || t[i].rows != height) {
        error = "'" + path + "' is " + std::to_string(t[i].cols) + " x " +
                std::to_string(t[i].rows) + ", not " + std::to_string(width) + " x " +
                std::to_string(height);
        return false;
      }
    }
    triplets.push_back(t);
  }
  return true;
}

}  // namespace demo
