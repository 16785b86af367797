// Image sets (RTC::MultiCameraImages) written as PNG files.
#ifndef RTCTL_IMAGEFILES_H
#define RTCTL_IMAGEFILES_H

#include <string>
#include <vector>

#include "DataValue.h"

namespace rtctl {

// Writes every image of the set value (little-endian CDR) as
// DIR/set-NNNNNN-K.png (set number, image index): 24 bits per pixel as
// RGB (BGR when its format is "bgr..." or "bitmap"), 32 as RGBA (BGRA
// likewise), 8 as grey. Returns one line per image that could not be written, saying why.
std::vector<std::string> saveImageSet(const Octets& value, const std::string& dir,
                                      unsigned long set);

}  // namespace rtctl

#endif
