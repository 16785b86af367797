/*
 * Writes a stereo job's results to disk and clears out old ones. A path from jobFolder can be
 * created with makeFolders and then filled with PNG images, an ASCII point cloud and a JSON
 * summary, while pruneJobFolders finds earlier folders again by their "job-" prefix. The functions
 * share no state and report failed file writes through their return values, with -1 standing for
 * failure where a point count is returned. The summary goes through writeFileAtomically, so a
 * reader never meets it half written.
 */
#include "JobFiles.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Quoted.h"

namespace demo {
namespace {

std::string jsonString(const std::string& text) {
  return quoted(text, [](char ch, std::string& out) {
    // Without the cast, octets from 0x80 up would be negative where char is signed and would be
    // escaped as control characters.
    if (static_cast<unsigned char>(ch) >= 0x20) {
      return false;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", ch);
    out += buf;
    return true;
  });
}

// cv::imwrite reports some failures (an encoder's, a full disk) by
// throwing; a job's write must only fail.
bool writePng(const std::string& path, const cv::Mat& image) {
  try {
    return cv::imwrite(path, image);
  } catch (const cv::Exception&) {
    return false;
  }
}

struct Aged {
  struct timespec modified;
  std::string path;
};

// Job folders of dir, oldest first: by modification time (the summary is
// written last), then by name.
std::vector<std::string> jobFoldersOldestFirst(const std::string& dir) {
  std::vector<Aged> found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      const std::string path = dir + "/" + name;
      struct stat st {};
      // lstat does not follow links, so a symbolic link named like a job folder is not listed and
      // never pruned.
      if (name.compare(0, 4, "job-") == 0 && ::lstat(path.c_str(), &st) == 0 &&
          S_ISDIR(st.st_mode)) {
        found.push_back(Aged{st.st_mtim, path});
      }
    }
    ::closedir(d);
  }
  std::sort(found.begin(), found.end(), [](const Aged& a, const Aged& b) {
    return std::tie(a.modified.tv_sec, a.modified.tv_nsec, a.path) <
           std::tie(b.modified.tv_sec, b.modified.tv_nsec, b.path);
  });
  std::vector<std::string> folders;
  for (Aged& f : found) {
    folders.push_back(std::move(f.path));
  }
  return folders;
}

// A non-zero return stops nftw's walk and becomes its result, which is how the errno reaches
// removeTree's caller.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return std::remove(path) == 0 ? 0 : errno;
}

// Removes folder and everything in it; 0, or the errno of the first entry
// that could not be removed.
int removeTree(const std::string& folder) {
  // FTW_DEPTH visits a folder's contents before the folder, which must be empty to be removed.
  // FTW_PHYS removes links themselves instead of walking into their targets.
  return ::nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// A three-channel image comes back sharing its pixels with the argument, so callers must not write
// to the result. Any other image is taken to be single-channel grey.
cv::Mat asBgr(const cv::Mat& image) {
  if (image.channels() == 3) {
    return image;
  }
  cv::Mat bgr;
  cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

}  // namespace

// Pads the number to at least four digits: job 7 gives job-0007 and job 12345 gives job-12345. Ten
// digits still fit the buffer.
std::string jobFolder(const std::string& dir, unsigned job) {
  char name[16];
  std::snprintf(name, sizeof name, "job-%04u", job);
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool makeFolders(const std::string& dir) {
  // Creates the parents first: "a/b" makes "a", then "a/b". Starting at 1 keeps a leading slash
  // from yielding an empty name.
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      std::string part = dir.substr(0, pos);
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
        return false;
      }
    }
  }
  // EEXIST is also reported for a plain file of that name, so the final path is checked to be a
  // folder. An empty dir fails here.
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writePairPng(const std::string& path, const cv::Mat& a, const cv::Mat& b) {
  // hconcat throws on unequal heights, so they are refused first.
  if (a.rows != b.rows) {
    return false;
  }
  cv::Mat both;
  cv::hconcat(asBgr(a), asBgr(b), both);
  return writePng(path, both);
}

bool writeDepthPng(const std::string& path, const cv::Mat& depth) {
  cv::Mat valid = depth > 0.0f;
  double lo = 0.0, hi = 0.0;
  if (cv::countNonZero(valid) > 0) {
    cv::minMaxLoc(depth, &lo, &hi, nullptr, nullptr, valid);
  }
  // 255 at the nearest depth, so that the colour map shows near as red.
  cv::Mat scaled(depth.size(), CV_8U);
  // Maps hi to 0 and lo to 255: with depths from 1 to 3 m, 1.5 m gives 255 * (3 - 1.5) / 2, about
  // 191. A span of 1 avoids dividing by zero when all valid depths are equal or there are none.
  double span = hi > lo ? hi - lo : 1.0;
  depth.convertTo(scaled, CV_8U, -255.0 / span, 255.0 * hi / span);
  cv::Mat colour;
  cv::applyColorMap(scaled, colour, cv::COLORMAP_TURBO);
  // Pixels without depth are blacked out after colouring, because a depth of 0 would otherwise
  // scale to the near end.
  colour.setTo(cv::Scalar::all(0), ~valid);
  return writePng(path, colour);
}

// Projects every stride-th pixel of every stride-th row through a pinhole model centred on the
// image, and returns the points written or -1. The colour image must cover the depth image, and
// focal must not be zero. With cx = 320 and a focal length of 500, a pixel at x = 420 and z = 2
// lands at 0.4 m.
long writeCloudPly(const std::string& path, const cv::Mat& depth, const cv::Mat& colour,
                   const StereoParams& params, int stride) {
  if (stride < 1) {
    stride = 1;
  }
  cv::Mat bgr = asBgr(colour);
  const double cx = (depth.cols - 1) / 2.0;
  const double cy = (depth.rows - 1) / 2.0;
  // The points are collected first because the PLY header, written before them, must state their
  // number.
  std::ostringstream body;
  body << std::fixed << std::setprecision(4);
  long points = 0;
  for (int y = 0; y < depth.rows; y += stride) {
    const float* z = depth.ptr<float>(y);
    const cv::Vec3b* c = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < depth.cols; x += stride) {
      if (z[x] <= 0.0f) {
        continue;
      }
      body << (x - cx) * z[x] / params.focal << ' ' << (y - cy) * z[x] / params.focal << ' '
           << z[x] << ' ' << static_cast<int>(c[x][2]) << ' ' << static_cast<int>(c[x][1]) << ' '
           << static_cast<int>(c[x][0]) << '\n';
      ++points;
    }
  }
  std::ofstream out(path);
  out << "ply\nformat ascii 1.0\ncomment centre camera frame: x right, y down, z forward, metres\n"
      << "element vertex " << points << "\nproperty float x\nproperty float y\nproperty float z\n"
      << "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
      << body.str();
  // Closing flushes the buffer, so the test below also catches a write that fails at the end.
  out.close();
  return out ? points : -1;
}

bool writeSummaryJson(const std::string& path, const JobSummary& s) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(4);
  out << "{\n  \"job\": " << s.job << ",\n  \"result\": "
      << (s.completed ? "\"completed\"" : "\"failed\"") << ",\n";
  if (!s.completed) {
    out << "  \"error\": " << jsonString(s.error) << ",\n";
  }
  out << "  \"received_unix_s\": " << std::setprecision(3) << s.received_unix_s
      << std::setprecision(4) << ",\n"
      << "  \"duration_s\": " << s.duration_s << ",\n"
      << "  \"focal_length_px\": " << s.params.focal << ",\n"
      << "  \"baseline_m\": " << s.params.baseline << ",\n"
      << "  \"num_disparities\": " << s.params.num_disparities << ",\n"
      << "  \"block_size\": " << s.params.block_size << ",\n"
      << "  \"valid_fraction\": " << s.valid_fraction << ",\n"
      << "  \"depth_min_m\": " << s.depth_min << ",\n"
      << "  \"depth_max_m\": " << s.depth_max << ",\n"
      << "  \"points\": " << s.points << ",\n"
      << "  \"ground_truth\": " << (s.has_truth ? "\"synthetic scene\"" : "null");
  // The preceding entry ends without a comma, so this block supplies its own and the JSON stays
  // valid with or without ground truth.
  if (s.has_truth) {
    const DepthError& e = s.error_vs_truth;
    out << ",\n  \"scene\": ";
    if (s.frame.moving) {
      out << "{\n    \"seed\": " << s.frame.seed << ",\n    \"time_s\": " << s.frame.time_s
          << "\n  }";
    } else {
      out << "\"still\"";
    }
    out << ",\n  \"depth_error\": {\n"
        << "    \"compared_pixels\": " << e.compared << ",\n"
        << "    \"median_abs_m\": " << e.median_abs << ",\n"
        << "    \"mean_abs_m\": " << e.mean_abs << ",\n"
        << "    \"median_rel\": " << e.median_rel << ",\n"
        << "    \"within_5pct\": " << e.within_5pct << "\n  }";
  }
  out << "\n}\n";
  return writeFileAtomically(path, out.str());
}

std::size_t pruneJobFolders(const std::string& dir, std::size_t keep, std::string& error) {
  // A keep of 0 turns pruning off instead of removing everything.
  if (keep == 0) {
    return 0;
  }
  const std::vector<std::string> folders = jobFoldersOldestFirst(dir);
  std::size_t removed = 0;
  // Adding keep to i avoids an unsigned underflow when there are fewer folders than keep. With 7
  // folders and keep 5, the two oldest go.
  for (std::size_t i = 0; i + keep < folders.size(); ++i) {
    const int failure = removeTree(folders[i]);
    if (failure != 0) {
      error = "cannot remove the old job folder '" + folders[i] + "': " +
              std::strerror(failure > 0 ? failure : errno);
      return removed;
    }
    ++removed;
  }
  return removed;
}

bool writeFileAtomically(const std::string& path, const std::string& text) {
  // The temporary file lies beside the target because rename replaces a file atomically only
  // within one file system.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace demo
