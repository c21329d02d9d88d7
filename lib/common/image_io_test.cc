/*
 * Tests the drawing reader of common/image_io. It covers the JPEG truncation check, ReadDrawing's
 * exact agreement with cv::imread on valid files, each refusal with its reason, the header size of
 * four formats and the pixel limit read from the environment. Images come from support/drawings.h,
 * and files are written into a testing::TempDir.
 */
#include "common/image_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/drawings.h"
#include "support/tool_runner.h"

namespace orvello {
namespace {

TEST(IsTruncatedJpegTest, NeedsTheEndMarkerAfterTheLastScan) {
  cv::Mat image(64, 64, CV_8UC3);
  cv::randu(image, 0, 255);
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    // A progressive file has several scans, so this case checks that only the last start-of-scan
    // marker counts.
    const std::string whole = testing::JpegBytes(image, progressive);
    EXPECT_FALSE(IsTruncatedJpeg(whole));
    // Bytes after the end marker still pass, since the search runs forward from the last scan.
    EXPECT_FALSE(IsTruncatedJpeg(whole + std::string(16, '\0')));  // padding after the end
    // Dropping the last two bytes removes the end marker itself.
    EXPECT_TRUE(IsTruncatedJpeg(whole.substr(0, whole.size() - 2)));
    EXPECT_TRUE(IsTruncatedJpeg(whole.substr(0, whole.size() / 2)));
    EXPECT_TRUE(IsTruncatedJpeg(whole.substr(0, 200)));
  }
  // Bytes that do not start with the JPEG start marker are never called truncated, and neither is
  // an empty text.
  EXPECT_FALSE(IsTruncatedJpeg("\x89PNG\r\n\x1a\n"));
  EXPECT_FALSE(IsTruncatedJpeg(""));
}
TEST(ReadDrawingTest, ValidFilesDecodeExactlyAsTheImageLibraryReadsThem) {
  // Many kinds of valid files: baseline and progressive JPEG at several
  // qualities and subsamplings, grey JPEG, restart markers, and the lossless
  // formats; random pixels and a drawing.
  cv::Mat noise(97, 131, CV_8UC3);
  cv::randu(noise, 0, 256);
  const cv::Mat drawing = testing::SilhouetteDrawing();
  cv::Mat grey;
  cv::cvtColor(drawing, grey, cv::COLOR_BGR2GRAY);
  // The grey image is written as a one-channel file, so the colour read must expand it just as
  // cv::imread does.
  const cv::Mat* const images[] = {&noise, &drawing, &grey};
  const struct {
    const char* name;
    const char* extension;
    std::vector<int> parameters;
  } kKinds[] = {
      {"baseline", ".jpg", {}},
      {"progressive", ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
      {"quality 30, optimised",
       ".jpg",
       {cv::IMWRITE_JPEG_QUALITY, 30, cv::IMWRITE_JPEG_OPTIMIZE, 1}},
      {"quality 100", ".jpg", {cv::IMWRITE_JPEG_QUALITY, 100}},
      {"restart markers", ".jpg", {cv::IMWRITE_JPEG_RST_INTERVAL, 3}},
      {"png", ".png", {}},
      {"bmp", ".bmp", {}},
      {"tiff", ".tiff", {}},
  };
  testing::TempDir dir;
  int files = 0;
  for (const auto& kind : kKinds) {
    for (const cv::Mat* image : images) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(image->channels()) + " channels");
      // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "f" + text.
      const std::string name =
          std::string("f").append(std::to_string(++files)).append(kind.extension);
      const std::string path = (dir.path() / name).string();
      ASSERT_TRUE(cv::imwrite(path, *image, kind.parameters));
      const LoadedDrawing loaded = ReadDrawing(path);
      EXPECT_EQ(loaded.reason, "");
      const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
      ASSERT_EQ(loaded.drawing.size(), expected.size());
      // A norm of 0 means every channel of every pixel matches, so neither the strict JPEG check
      // nor the PNG path alters a valid file.
      EXPECT_EQ(cv::norm(loaded.drawing, expected, cv::NORM_INF), 0);
    }
  }
}

TEST(ReadDrawingTest, RefusedWithAReason) {
  testing::TempDir dir;
  const cv::Mat drawing = testing::SilhouetteDrawing();
  const std::string jpeg = testing::JpegBytes(drawing);
  std::string flipped = jpeg;
  // Flipping every fifth byte over 40 bytes in the middle breaks the coded data without touching
  // the headers, so the decoder reports corrupt data.
  for (size_t i = flipped.size() / 2; i < flipped.size() / 2 + 40; i += 5) flipped[i] ^= 0x5A;
  std::string png;
  {
    std::vector<uchar> bytes;
    cv::imencode(".png", drawing, bytes);
    png.assign(bytes.begin(), bytes.end());
  }
  std::string huge = png;
  const char kSize[] = {0, 0, '\xea', '\x60', 0, 0, '\xea', '\x60'};  // 60000 x 60000
  // Only the size in the header changes. The file stays small, so the limit check on the declared
  // size alone must refuse it, before any decoding.
  huge.replace(16, 8, std::string(kSize, 8));
  // A malformed DICOM file on which the library's reader fails an assertion
  // and ends the process.
  static const char kDicom[] =
      "\x1b\x00\x2a\x00\xee\x09\x00\x00\x80\x3f\xe0\x40\x08\x24\x16\x0d"
      "\x07\x84\xdb\x00\x50\xb8\x64\x36\x1d\x0f\x88\x44\x62\x51\x38\xa4"
      "\x56\x2d\x17\x8c\x46\x63\x51\xb8\xe4\x76\x3d\x1f\x8d\x40\x9f\xf2"
      "\x09\x24\x96\x4d\x27\x94\x4a\x65\x52\xb9\x64\xb6\x5d\x26\x91\x4b"
      "\xe6\x53\x39\xa4\xd6\x6d\x37\x9c\x4e\x66\x93\x19\xd4\xf6\x7d\x3f"
      "\xa0\x50\x68\x54\x38\xc4\xf2\x89\x47\xa4\x52\x69\x54\xba\x64\x66"
      "\x8d\x4d\xa8\x54\x6a\x55\x3a\xa4\xee\x07\x55\xac\x54\x6b\x55\xba"
      "\xe4\x36\x9f\x5d\xb0\x58\x6c\x56\x3a\x05\x7e\xc9\x67\xb4\x5a\x6d"
      "\x44\x49\x43\x4d\x51\xfb\x35\xae\x4f\x42\x09\x00\x00\x01";
  testing::WriteFile(dir.path() / "scan.dcm", std::string(kDicom, sizeof kDicom - 1));
  // stat sees the FIFO before any open, so reading never blocks on it.
  mkfifo((dir.path() / "fifo").c_str(), 0600);
  testing::WriteFile(dir.path() / "flipped.jpg", flipped);
  testing::WriteFile(dir.path() / "huge.png", huge);
  testing::WriteFile(dir.path() / "d.png", png);
  // Half a JPEG has no end marker after its last scan, so it is unreadable with no reason.
  testing::WriteFile(dir.path() / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  // Worked limit for the 240 x 300 drawing: with 71999, 71999 / 240 is 299 and 300 > 299, so it is
  // refused; with 72000, 72000 / 240 is 300 and 300 > 300 is false, so it is read. A missing file
  // and a folder fail stat and give no reason.
  static const struct {
    const char* file;
    uint64_t max_pixels;
    const char* reason;
    bool read;
  } kCases[] = {
      {"fifo", kDefaultMaxPixels, "not a regular file", false},
      {"/dev/null", kDefaultMaxPixels, "not a regular file", false},
      {"flipped.jpg", kDefaultMaxPixels, "corrupt JPEG data", false},
      {"huge.png", kDefaultMaxPixels, "60000 x 60000 pixels, above the limit of 400000000", false},
      {"d.png", 240 * 300 - 1, "240 x 300 pixels, above the limit of 71999", false},
      {"d.png", 240 * 300, "", true},
      {"cut.jpg", kDefaultMaxPixels, "", false},
      {"scan.dcm", kDefaultMaxPixels, "a medical image (DICOM) file, not read", false},
      {"missing.png", kDefaultMaxPixels, "", false},
      {".", kDefaultMaxPixels, "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    // /dev/null is used as it stands; as a character device it fails the regular-file test.
    const std::string path = c.file[0] == '/' ? c.file : (dir.path() / c.file).string();
    const LoadedDrawing loaded = ReadDrawing(path, c.max_pixels);
    EXPECT_EQ(loaded.reason, c.reason);
    EXPECT_EQ(loaded.drawing.empty(), !c.read);
  }
}

TEST(DeclaredSizeTest, FromTheHeaderOfEachFormat) {
  // Width and height differ, so a swap of the two in any format's header reading would fail the
  // check.
  const cv::Mat image(37, 53, CV_8UC3, cv::Scalar::all(128));
  for (const char* extension : {".png", ".jpg", ".bmp", ".tiff"}) {
    SCOPED_TRACE(extension);
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(extension, image, bytes));
    const auto size =
        DeclaredSize(std::string_view(reinterpret_cast<char*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 53u);
    EXPECT_EQ(size->height, 37u);
  }
  // The text matches no format's signature; its first letter is neither 'I' nor 'M', so TIFF
  // parsing is not tried.
  EXPECT_FALSE(DeclaredSize("not an image").has_value());
}

TEST(MaxPixelsTest, FromTheEnvironmentWhenAWholeNumber) {
  static const struct {
    const char* value;
    uint64_t max;
  } kCases[] = {{nullptr, kDefaultMaxPixels}, {"1000", 1000},
                {"0", kDefaultMaxPixels},     {"-5", kDefaultMaxPixels},
                {"12x", kDefaultMaxPixels},   {"", kDefaultMaxPixels}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      // setenv changes the whole process's environment, so each case overwrites the last.
      setenv("ORVELLO_MAX_PIXELS", c.value, 1);
    } else {
      unsetenv("ORVELLO_MAX_PIXELS");
    }
    EXPECT_EQ(MaxPixels(), c.max);
  }
  // Unset again so that tests run later in the process get kDefaultMaxPixels.
  unsetenv("ORVELLO_MAX_PIXELS");
}

}  // namespace
}  // namespace orvello
