// Image triplets from a folder, for the three-camera source. A triplet is
// three files <stem>_0, <stem>_1 and <stem>_2 (left, centre, right), each
// ending in .png or .ppm; triplets are taken in the byte order of their stems.
#ifndef DEMO_IMAGEFOLDER_H
#define DEMO_IMAGEFOLDER_H

#include <array>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace demo {

using Triplet = std::array<cv::Mat, 3>;  // 8-bit BGR images

// Loads every triplet of dir, each image width x height. Refuses, with error
// naming the folder or file, when the folder is missing or holds no triplet,
// when a triplet lacks a member, when a file's content is not PNG or PPM (by
// its signature, whatever its name), when its header gives another size
// (checked before decoding) or when it cannot be decoded (the decoder's
// reason, if it gives one). Never throws.
bool loadImageFolder(const std::string& dir, int width, int height, std::vector<Triplet>& triplets,
                     std::string& error);

}  // namespace demo

#endif
