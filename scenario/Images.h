// Image sets of a scenario and the names a receiver gives the images it gets.
//
// Every image's pixel octets are a pseudo-random sequence seeded by its
// label, so an output image, whose octets are the leading octets of one input
// image, can be traced back to that input by its first octets.
#ifndef SCENARIO_IMAGES_H
#define SCENARIO_IMAGES_H

#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Script.h"

namespace scenario {

// Returns octet i of the pattern of label, for i = 0 to count - 1.
std::vector<std::uint8_t> pixelPattern(const std::string& label, std::size_t count);

// Returns the image a ScriptImage describes, its pixels the label's pattern.
RTC::CameraImage makeImage(const ScriptImage& described);

// Remembers the images sent into the component and names the images that
// come out of it.
class ImageCatalog {
 public:
  void remember(const std::string& label, const RTC::CameraImage& image);

  // Returns the label of the input image whose leading octets agree with the
  // image's over the length of the shorter of the two (at most the octets the
  // catalog keeps), the latest one sent when several do; "?" when none does
  // or the image has no octets.
  std::string labelOf(const RTC::CameraImage& image) const;

  // Returns LABEL:WxH,bpp=B,fdiv=F,fmt="S",px=N for an output image, F as
  // printf's %g and S escaped.
  std::string describe(const RTC::CameraImage& image) const;

 private:
  struct Entry {
    std::string label;
    std::vector<std::uint8_t> head;
  };
  std::vector<Entry> m_entries;
};

}  // namespace scenario

#endif
