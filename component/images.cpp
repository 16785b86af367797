#include "rtc_3DQuorvexControl.h"

#include <cstring>
#include <iostream>

namespace {

// Images checked, stored and copied per set.
constexpr CORBA::ULong kSetImages = 3;
constexpr CORBA::UShort kBitsPerPixel = 24;
constexpr CORBA::ULong kOctetsPerPixel = 3;

struct ImagePair {
  CORBA::Octet output;  // image index in the output
  CORBA::Octet stored;  // image index in the stored set
};

// Row = output index (0 ImgOut_2dcdp1, 1 ImgOut_2dcdp2); output image 0 is
// filled first. Stored image 1 leads both pairs.
// clang-format off
constexpr ImagePair kOutputPairs[][2] = {
    // output image 0   output image 1
    {{0, 1},            {1, 0}},  // ImgOut_2dcdp1: [1, 0]
    {{0, 1},            {1, 2}},  // ImgOut_2dcdp2: [1, 2]
};
// clang-format on
static_assert(sizeof(kOutputPairs) / sizeof(kOutputPairs[0]) == 2,
              "one row per output");

CORBA::ULong pixelOctets(const RTC::CameraImage& image) {
  return static_cast<CORBA::ULong>(image.width) * image.height *
         kOctetsPerPixel;
}

// Keeps the destination's text when it is the same, so that a steady stream
// of sets allocates nothing here.
void copyFormat(CORBA::String_member& destination,
                const CORBA::String_member& source) {
  const char* to = destination;
  const char* from = source;
  if (to != nullptr && from != nullptr && std::strcmp(to, from) == 0) {
    return;
  }
  destination = source;
}

// Moves source into destination, a default image: pixels the source owns
// are handed over instead of copied.
void moveImage(RTC::CameraImage& destination, RTC::CameraImage& source) {
  destination.tm = source.tm;
  destination.width = source.width;
  destination.height = source.height;
  destination.bpp = source.bpp;
  destination.format = source.format;
  destination.fDiv = source.fDiv;
  if (!source.pixels.release()) {
    destination.pixels = source.pixels;
    return;
  }
  const CORBA::ULong maximum = source.pixels.maximum();
  const CORBA::ULong length = source.pixels.length();
  destination.pixels.replace(maximum, length, source.pixels.get_buffer(true),
                             true);
}

// Copies everything but the time stamp; bpp and fDiv are normalised, and the
// pixels are cut to the declared size. The source must hold that many octets,
// at least one.
void copyImage(RTC::CameraImage& destination,
               const RTC::CameraImage& source) {
  destination.width = source.width;
  destination.height = source.height;
  destination.bpp = kBitsPerPixel;
  copyFormat(destination.format, source.format);
  destination.fDiv = 0.0;
  const CORBA::ULong octets = pixelOctets(source);
  // Growing a sequence copies its old octets, which are overwritten anyway:
  // drop them first.
  if (octets > destination.pixels.maximum()) {
    destination.pixels.length(0);
  }
  destination.pixels.length(octets);
  std::memcpy(&destination.pixels[0], &source.pixels[0], octets);
}

}  // namespace

// Images missing from a short set count as empty: a peer sending too few
// images gets the set refused, and the component keeps running.
bool rtc_3DQuorvexControl::validateImages(const RTC::MultiCameraImages& set) {
  bool valid = true;
  for (CORBA::ULong i = 0; i < kSetImages; ++i) {
    if (i >= set.images.length()) {
      std::cerr << "input camera-image data is empty!" << std::endl;
      valid = false;
      continue;
    }
    const RTC::CameraImage& image = set.images[i];
    const CORBA::ULong w = image.width;
    const CORBA::ULong h = image.height;
    if (w == 0 || h == 0) {
      std::cerr << "input camera-image data is empty!" << std::endl;
      valid = false;
    } else if (w > m_ulMaxWidth || h > m_ulMaxHeight) {
      std::cerr << "input camera-image data is oversized!" << std::endl;
      valid = false;
    } else if (image.bpp != kBitsPerPixel) {
      valid = false;
    } else if (image.pixels.length() < pixelOctets(image)) {
      std::cerr << "input camera-image data is incomplete!" << std::endl;
      valid = false;
    }
  }
  return valid;
}

void rtc_3DQuorvexControl::sizeImages(RTC::MultiCameraImages& set,
                                      CORBA::ULong count) {
  if (count <= set.images.maximum()) {
    set.images.length(count);
    return;
  }
  typedef decltype(set.images) ImageList;
  const CORBA::ULong kept = set.images.length();
  RTC::CameraImage* images = ImageList::allocbuf(count);
  for (CORBA::ULong i = 0; i < count; ++i) {
    images[i] = RTC::CameraImage();
  }
  for (CORBA::ULong i = 0; i < kept; ++i) {
    moveImage(images[i], set.images[i]);
  }
  set.images.replace(count, count, images, true);
}

bool rtc_3DQuorvexControl::storeImages(RTC::MultiCameraImages& destination,
                                       const RTC::MultiCameraImages& source) {
  if (!validateImages(source)) {
    return false;
  }
  copyImages(destination, source);
  return true;
}

void rtc_3DQuorvexControl::copyImages(RTC::MultiCameraImages& destination,
                                      const RTC::MultiCameraImages& source) {
  for (CORBA::ULong i = 0; i < kSetImages; ++i) {
    copyImage(destination.images[i], source.images[i]);
  }
}

bool rtc_3DQuorvexControl::writeOutput(RTC::MultiCameraImages& output,
                                       const RTC::MultiCameraImages& source,
                                       CORBA::Octet index) {
  // Only outputs 0 and 1 are ever written; the design keeps this refusal for
  // any other index.
  if (index > 1) {
    std::cerr << "input parameter is wrong. please check inputs parameter!"
              << std::endl;
    return false;
  }
  for (const ImagePair& pair : kOutputPairs[index]) {
    copyImage(output.images[pair.output], source.images[pair.stored]);
  }
  RTC::OutPort<RTC::MultiCameraImages>& port =
      index == 0 ? m_ImgOut_2dcdp1Out : m_ImgOut_2dcdp2Out;
  if (port.write()) {
    return true;
  }
  std::cerr << "data port is not connected. please check the connect of data "
               "port!"
            << std::endl;
  return false;
}

// Both outputs are written even when the first write fails.
CORBA::UShort rtc_3DQuorvexControl::requestCreation(
    const RTC::MultiCameraImages& input) {
  if (m_uhwModeState > MODE_CLOUD || m_uhwCreateEnable != 1) {
    return NO_CHANGE;
  }
  if (!storeImages(m_workImages, input)) {
    return NO_CHANGE;
  }
  const bool a = writeOutput(m_ImgOut_2dcdp1, m_workImages, 0);
  const bool b = writeOutput(m_ImgOut_2dcdp2, m_workImages, 1);
  if (!(a && b)) {
    return NO_CHANGE;
  }
  m_uhwWaitCount = kWaitPolls;
  return CREATE_WAITING;
}

CORBA::UShort rtc_3DQuorvexControl::actCreateCamera() {
  return createFrom("3D image creation of camera image", m_ImgIn_CameraIn,
                    m_ImgIn_Camera);
}

CORBA::UShort rtc_3DQuorvexControl::actCreateCapture() {
  return createFrom("3D image creation of capture image", m_ImgIn_CaptureIn,
                    m_ImgIn_Capture);
}

CORBA::UShort rtc_3DQuorvexControl::actCreateCloud() {
  return createFrom("3D image creation of cloud image", m_ImgIn_CloudIn,
                    m_ImgIn_Cloud);
}

// The set is read whether or not it is then sent, so a refused set is gone.
// The read() result is not examined: the data variable holds what is used.
CORBA::UShort rtc_3DQuorvexControl::createFrom(
    const char* headline, RTC::InPort<RTC::MultiCameraImages>& port,
    const RTC::MultiCameraImages& set) {
  reportAction(headline, m_uhwCreateEvent, m_uhwCreateState);
  port.read();
  const CORBA::UShort r = requestCreation(set);
  reportResult(r);
  return r;
}
