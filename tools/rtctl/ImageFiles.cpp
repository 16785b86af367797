/*
 * Decodes one serialized set of camera images and writes each as its own PNG. saveImageSet
 * unmarshals the octets, builds a file name per image and hands the image to writePng, which
 * checks depth and size before it creates the file. Failures travel back as text, so one bad image
 * does not stop the rest.
 */
#include "ImageFiles.h"

#include <InterfaceDataTypes.hh>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace rtctl {
namespace {

struct PngLayout {
  int colourType;
  unsigned channels;
};

// The PNG layout of bpp bits per pixel, with channels swapped to RGB order
// when the format names blue first; false for a depth PNG cannot take.
bool layoutOf(unsigned bpp, PngLayout& layout) {
  switch (bpp) {
    case 8: layout = {PNG_COLOR_TYPE_GRAY, 1}; return true;
    case 24: layout = {PNG_COLOR_TYPE_RGB, 3}; return true;
    case 32: layout = {PNG_COLOR_TYPE_RGB_ALPHA, 4}; return true;
    default: return false;
  }
}

// "bgr..." names blue first; so does "bitmap", the raw pixels of an OpenCV
// image as OpenRTM-aist's camera components send them.
bool blueFirst(const char* format) {
  // A null format counts as empty, hence not blue first. Lower-casing makes "BGR8" match the
  // prefix, while "bitmap" has to match as a whole.
  std::string text(format == nullptr ? "" : format);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.compare(0, 3, "bgr") == 0 || text == "bitmap";
}

// "" when written, else why not.
std::string writePng(const std::string& file, const RTC::CameraImage& image) {
  PngLayout layout{};
  if (!layoutOf(image.bpp, layout)) {
    return std::to_string(image.bpp) + " bits per pixel (8, 24 and 32 are written)";
  }
  const std::size_t row = static_cast<std::size_t>(image.width) * layout.channels;
  // Rows are taken as tightly packed: 640x480 at 24 bits needs 1920 * 480 = 921600 octets. Surplus
  // octets are accepted; fewer would make the row loop read past the buffer.
  if (image.width == 0 || image.height == 0 || image.pixels.length() < row * image.height) {
    return "its pixels do not fill " + std::to_string(image.width) + "x" +
           std::to_string(image.height);
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
  if (!out) {
    return "cannot be created";
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  // libpng reports errors by jumping back here, so every later png call that fails ends in this
  // branch. The file is closed by its unique_ptr on return.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "libpng could not write it";
  }
  png_init_io(png, out.get());
  png_set_IHDR(png, info, image.width, image.height, 8, layout.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (layout.channels >= 3 && blueFirst(image.format.in())) {
    png_set_bgr(png);
  }
  const CORBA::Octet* pixels = image.pixels.get_buffer();
  for (unsigned y = 0; y < image.height; ++y) {
    png_write_row(png, pixels + y * row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

}  // namespace

std::vector<std::string> saveImageSet(const Octets& value, const std::string& dir,
                                      unsigned long set) {
  RTC::MultiCameraImages images;
  try {
    cdrMemoryStream stream(const_cast<std::uint8_t*>(value.data()),
                           static_cast<CORBA::ULong>(value.size()));
    // The flag names the data as little-endian, so the stream swaps only where the host's order
    // differs.
    stream.setByteSwapFlag(true);
    images <<= stream;
  } catch (const CORBA::SystemException&) {
    return {"set " + std::to_string(set) + ": its octets hold no image set"};
  }
  std::vector<std::string> problems;
  for (CORBA::ULong i = 0; i < images.images.length(); ++i) {
    char name[64];
    // Set 7, image 0 becomes "/set-000007-0.png".
    std::snprintf(name, sizeof name, "/set-%06lu-%u.png", set, static_cast<unsigned>(i));
    const std::string file = dir + name;
    const std::string why = writePng(file, images.images[i]);
    if (!why.empty()) {
      problems.push_back(file + ": " + why);
    }
  }
  return problems;
}

}  // namespace rtctl
