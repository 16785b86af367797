/*
 * Writes small image folders to disk and checks what demo::loadImageFolder makes of them: triplets
 * with the right pixels, or a refusal whose message names the cause. The fixture holds one
 * temporary folder that its helpers fill with encoded images or raw bytes, and load() folds the
 * loader's flag and error text into one string, empty on success. The table tests put several
 * folders through one fixture, so they have to empty it before each case.
 */
#include "ImageFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Width and height differ, so swapping them would show: the messages give the expected size as 8 x
// 6.
constexpr int kWidth = 8;
constexpr int kHeight = 6;

// A folder of its own for each case, removed afterwards.
class ImageFolderTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps GoogleTest from running the test body, which would otherwise write
  // files, and call remove_all, with an empty dir_.
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
  }

 public:
  // Writes an image of the given size filled with one BGR colour.
  void image(const std::string& name, cv::Vec3b bgr, int width = kWidth) {
    // cv::Mat takes rows before columns, hence kHeight first. imwrite picks the encoder from the
    // extension, so the name alone decides between PNG and PPM.
    ASSERT_TRUE(cv::imwrite((dir_ / name).string(), cv::Mat(kHeight, width, CV_8UC3, bgr)));
  }
  // Public, like image(), because the lambdas in the case table reach both through an
  // ImageFolderTest&, which the class derived by TEST_F may not do with protected members. The
  // string's length sets how much is written, so content may hold zero bytes.
  void text(const std::string& name, const std::string& content) {
    std::ofstream((dir_ / name).string()) << content;
  }
 protected:
  std::string load(std::vector<demo::Triplet>& triplets) {
    std::string error;
    bool ok = demo::loadImageFolder(dir_.string(), kWidth, kHeight, triplets, error);
    return ok ? "" : error;
  }

  TempDir tmp_{"demo-folder"};
  fs::path dir_;
};

TEST_F(ImageFolderTest, LoadsTripletsInStemOrderWithTheirPixels) {
  // Each round writes b before a, so the expected order a, b cannot come from the order of
  // writing. The member number i is coded in red for b (30 + i) and in blue for a (40 + i), which
  // shows a mixed-up member as well as a mixed-up triplet.
  for (int i = 0; i < 3; ++i) {
    image("b_" + std::to_string(i) + ".ppm", cv::Vec3b(10, 20, static_cast<uchar>(30 + i)));
    image("a_" + std::to_string(i) + ".png", cv::Vec3b(static_cast<uchar>(40 + i), 50, 60));
  }
  text("notes.txt", "not an image");
  // Its number lies outside the members 0 to 2, and its content would not decode, so the load
  // succeeds only if the file is passed over.
  text("a_3.png", "not a member of a triplet");
  std::vector<demo::Triplet> triplets;
  ASSERT_EQ(load(triplets), "");
  ASSERT_EQ(triplets.size(), 2u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(triplets[0][i].type(), CV_8UC3);
    EXPECT_EQ(triplets[0][i].at<cv::Vec3b>(kHeight - 1, kWidth - 1), cv::Vec3b(static_cast<uchar>(40 + i), 50, 60));
    EXPECT_EQ(triplets[1][i].at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, static_cast<uchar>(30 + i)));
  }
}

TEST_F(ImageFolderTest, RefusesAFolderItCannotUseNamingTheCause) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and get the fixture as their
    // argument.
    void (*prepare)(ImageFolderTest&);
    const char* error;
  };
  const Case cases[] = {
      {"no images", [](ImageFolderTest& t) { t.text("readme.txt", "x"); },
       "holds no image triplet"},
      {"a member missing",
       [](ImageFolderTest& t) {
         t.image("s_0.png", cv::Vec3b());
         t.image("s_2.png", cv::Vec3b());
       },
       "has no image 1"},
      {"a PNG signature on data no decoder takes",
       [](ImageFolderTest& t) {
         t.image("s_0.png", cv::Vec3b());
         t.image("s_1.png", cv::Vec3b());
         // The length 24 is given because the literal holds zero bytes, at the first of which a
         // conversion from const char* would stop. The header states 8 x 6, the expected size, so
         // it is left to the decoder to refuse the data.
         t.text("s_2.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x08\0\0\0\x06", 24) +
                               "garbage");
       },
       "cannot decode"},
      {"a mis-sized image",
       [](ImageFolderTest& t) {
         t.image("s_0.png", cv::Vec3b());
         t.image("s_1.png", cv::Vec3b(), kWidth + 1);
         t.image("s_2.png", cv::Vec3b());
       },
       "s_1.png' is 9 x 6, not 8 x 6"},
      {"a PNG header cut short",
       [](ImageFolderTest& t) {
         t.image("s_0.png", cv::Vec3b());
         t.image("s_1.png", cv::Vec3b());
         t.text("s_2.png", "\x89PNG\r\n\x1a\n");
       },
       "s_2.png' has no complete PNG or PPM header"},
      // Two tiny files: a header whose height is beyond OpenCV's limit (its
      // decoder throws), and one that would make it reserve gigabytes.
      {"a tiny PPM taller than OpenCV allows",
       [](ImageFolderTest& t) {
         t.image("s_0.ppm", cv::Vec3b());
         t.image("s_1.ppm", cv::Vec3b());
         // The size fits a 32-bit int, and the message must quote it although a comment line
         // stands before it in the header.
         t.text("s_2.ppm", "P6\n# tiny\n8 2000000000\n255\n");
       },
       "s_2.ppm' is 8 x 2000000000, not 8 x 6"},
      {"a 19-byte PPM header of a huge image",
       [](ImageFolderTest& t) {
         t.image("s_0.ppm", cv::Vec3b());
         // Decoded, this would take 30000 x 30720 x 3 bytes, about 2.8 GB, so the size must be
         // refused from the header.
         t.text("s_1.ppm", "P6\n30000 30720\n255\n");
         t.image("s_2.ppm", cv::Vec3b());
       },
       "s_1.ppm' is 30000 x 30720, not 8 x 6"},
      {"two files for one member",
       [](ImageFolderTest& t) {
         // Members 1 and 2 are missing too; the expected text shows that the duplicate is what
         // gets reported.
         t.image("s_0.png", cv::Vec3b());
         t.image("s_0.ppm", cv::Vec3b());
       },
       "holds both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.prepare(*this);
    std::vector<demo::Triplet> triplets;
    std::string error = load(triplets);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Other formats OpenCV would decode are refused by their content, whatever
// the file's name; the line names the file.
TEST_F(ImageFolderTest, RefusesContentOtherThanPngOrPpm) {
  struct Case {
    const char* what;
    const char* ext;  // the encoding OpenCV writes
  };
  // clang-format off
  const Case cases[] = {
      // what                 ext
      {"TIFF",                ".tiff"},
      {"JPEG",                ".jpg"},
      {"Windows bitmap",      ".bmp"},
      {"PGM (grey PNM)",      ".pgm"},
  };
  // clang-format on
  const cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar(90));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    image("s_0.png", cv::Vec3b());
    image("s_1.ppm", cv::Vec3b());
    std::vector<uchar> encoded;
    ASSERT_TRUE(cv::imencode(c.ext, grey, encoded));
    // The bytes come from imencode because imwrite would encode by the name s_2.ppm and produce a
    // real PPM. Binary mode keeps them unchanged.
    std::ofstream((dir_ / "s_2.ppm").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(encoded.data()),
               static_cast<std::streamsize>(encoded.size()));
    std::vector<demo::Triplet> triplets;
    EXPECT_EQ(load(triplets), "'" + (dir_ / "s_2.ppm").string() + "' is not a PNG or PPM file");
    EXPECT_TRUE(triplets.empty());
  }
}

TEST_F(ImageFolderTest, RefusesAMissingFolder) {
  std::vector<demo::Triplet> triplets;
  std::string error;
  std::string missing = (dir_ / "absent").string();
  // Called directly, since load() passes dir_, which exists.
  EXPECT_FALSE(demo::loadImageFolder(missing, kWidth, kHeight, triplets, error));
  EXPECT_EQ(error, "image folder '" + missing + "' does not exist or is not a folder");
}

}  // namespace
