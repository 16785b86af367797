// The files the 3D-creation provider leaves for each job, in a folder
// <output dir>/job-NNNN:
//   pair1.png     the first pair as received, its two images side by side
//   pair2.png     the second pair, likewise
//   depth.png     false-colour depth of the centre view (near red, far blue,
//                 black where no depth was found)
//   cloud.ply     ASCII PLY point cloud: x y z in metres in the centre
//                 camera's frame (x right, y down, z forward), red green blue
//   summary.json  the job's number, result, duration and depth statistics
#ifndef DEMO_JOBFILES_H
#define DEMO_JOBFILES_H

#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

#include "Reconstruction.h"
#include "SyntheticScene.h"

namespace demo {

struct JobSummary {
  unsigned job = 0;
  bool completed = false;
  std::string error;  // why the job failed; empty when completed
  double duration_s = 0.0;
  double valid_fraction = 0.0;
  double depth_min = 0.0;  // metres, over the pixels with depth
  double depth_max = 0.0;
  std::size_t points = 0;  // in cloud.ply
  double received_unix_s = 0.0;  // wall-clock time the pairs were taken
  bool has_truth = false;  // the scene was the built-in one
  SceneFrame frame;        // which frame of it, when has_truth
  DepthError error_vs_truth;
  StereoParams params;
};

// Returns the folder of a job, "<dir>/job-0007" for job 7.
std::string jobFolder(const std::string& dir, unsigned job);

// Creates dir and its missing parents. Refuses when a part cannot be made.
bool makeFolders(const std::string& dir);

// Writes a and b side by side into a PNG file.
bool writePairPng(const std::string& path, const cv::Mat& a, const cv::Mat& b);

// Writes the false-colour image of depth, scaled between the smallest and
// the largest depth found.
bool writeDepthPng(const std::string& path, const cv::Mat& depth);

// Writes every stride-th pixel with depth, in rows and columns, as a point
// coloured from colour (BGR or grey). Returns the number of points written, or
// -1 when the file cannot be written.
long writeCloudPly(const std::string& path, const cv::Mat& depth, const cv::Mat& colour,
                   const StereoParams& params, int stride);

// Writes the summary through a temporary file, so that a reader never sees
// half of it.
bool writeSummaryJson(const std::string& path, const JobSummary& summary);

// Removes the oldest job folders of dir (by modification time) until at
// most keep remain; keep 0 keeps all. Returns how many it removed; error
// names the first folder it could not remove, and it stops there.
std::size_t pruneJobFolders(const std::string& dir, std::size_t keep, std::string& error);

// Writes text to path through a temporary file in the same folder.
bool writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace demo

#endif
