/*
 * Tests the plate reader's text filter (LooksLikeCatalogueNumber), its drawing classifier
 * (ClassifyDrawing) and its layout finder (FindLayout). Most cases are synthetic: drawgen composes
 * plates or single drawings whose vessel boxes, categories and caption boxes are known, and
 * FindLayout's or ClassifyDrawing's results are compared against them. Helpers add handle views, a
 * sherd or painted bands to a drawing to check that such additions neither change the category nor
 * join the vessel's box. A last test reads real scans and their expected answers from truth.json,
 * and is skipped when that file is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "drawgen/drawgen.h"
#include "drawgen/plate.h"
#include "plates/plates.h"

namespace orvello::plates {
namespace {

using drawgen::DrawOptions;
using drawgen::PlateOptions;
using drawgen::SectionFill;
using drawgen::Shape;

TEST(LooksLikeCatalogueNumberTest, OnlyShortTextsWithADigit) {
  struct Row {
    const char* text;
    bool number;
  };
  // Each row pairs a text with whether it should pass as a catalogue number; texts with a digit
  // still fail when bracketed, led by dashes, split by a double slash or as long as a caption
  // line.
  const Row rows[] = {
      {"P12", true},
      {"73.88", true},
      {"Cat. 3", true},
      {"Inv. 1987.46", true},
      {"AE 255-b", true},
      {"5", true},
      {"\xe2\x80\x94 Q-", false},
      {"Q-", false},
      {"/", false},
      {"", false},
      {"Fig", false},
      {"--7", false},
      {"(12)", false},
      {"1 // 2", false},
      {"Fig. 7. Column-kraters: profiles and handles", false},
  };
  for (const Row& row : rows) {
    // The quoted text names the failing row, since the table has no row names.
    EXPECT_EQ(LooksLikeCatalogueNumber(row.text), row.number) << "\"" << row.text << "\"";
  }
}

// Returns the index of the drawing that holds `vessel`, or -1.
int Match(const std::vector<DrawingItem>& drawings, const cv::Rect& vessel) {
  // Returns the first drawing that fits, so a second equally good match is not seen here; the
  // count check in the caller covers duplicates.
  for (size_t i = 0; i < drawings.size(); ++i) {
    const cv::Rect both = drawings[i].box & vessel;
    // The overlap must cover 95% of the vessel and 70% of the drawing's own box. Example: a
    // 100x100 vessel inside a 110x110 drawing overlaps 10000, which is at least 9500 and at least
    // 0.7*12100 = 8470, so it matches; inside a 130x130 drawing, 10000 is below 0.7*16900 = 11830,
    // so that box is too loose.
    if (both.area() >= 0.95 * vessel.area() && both.area() >= 0.7 * drawings[i].box.area()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST(FindLayoutTest, CaptionsAndNumbersAreNeverVessels) {
  struct Row {
    const char* name;
    unsigned seed;
    double dpi;     // of the scan
    double stated;  // the dpi the user gives
    int caption_lines;
    double caption_mm;
    double number_mm;
    int vessels;
  };
  // Where dpi and stated differ, FindLayout is told a lower resolution than the scan has, so every
  // mark is two or three times the size it expects in pixels.
  const Row rows[] = {
      {"four caption lines", 7, 300, 300, 4, 3.5, 3, 5},
      {"letters 9 mm tall", 8, 300, 300, 3, 9, 8, 4},
      {"600 dpi stated as 300", 9, 600, 300, 4, 3.5, 3, 5},
      {"900 dpi stated as 300", 10, 900, 300, 3, 3.5, 3, 2},
      {"six lines of small letters", 11, 300, 300, 6, 2, 2, 6},
  };
  for (const Row& row : rows) {
    PlateOptions o;
    o.seed = row.seed;
    o.dpi = row.dpi;
    o.vessels = row.vessels;
    o.caption_lines = row.caption_lines;
    o.caption_mm = row.caption_mm;
    o.number_mm = row.number_mm;
    const drawgen::Plate plate = drawgen::ComposePlate(o);
    const PlateLayout layout = FindLayout(plate.image, row.stated);
    // Equal counts together with a match for every vessel mean no vessel was split or merged and
    // no extra drawing was found.
    EXPECT_EQ(layout.drawings.size(), plate.vessels.size()) << row.name;
    for (size_t v = 0; v < plate.vessels.size(); ++v) {
      const int found = Match(layout.drawings, plate.vessels[v].box);
      // An ASSERT rather than an EXPECT, because the index is used on the next line and -1 would
      // read out of range.
      ASSERT_GE(found, 0) << row.name << ", vessel " << v;
      EXPECT_EQ(layout.drawings[static_cast<size_t>(found)].category, plate.vessels[v].category)
          << row.name << ", vessel " << v;
    }
    // A caption line must not overlap any item by even one pixel, whether it was taken as a
    // drawing or set aside.
    for (const DrawingItem& d : layout.set_aside) {
      for (const cv::Rect& line : plate.caption_boxes) {
        EXPECT_EQ((d.box & line).area(), 0) << row.name << ": a caption set aside as a drawing";
      }
    }
    for (const DrawingItem& d : layout.drawings) {
      for (const cv::Rect& line : plate.caption_boxes) {
        EXPECT_EQ((d.box & line).area(), 0) << row.name << ": a caption in a drawing";
      }
    }
  }
}

// Draws the views of a handle and a sherd beside a drawing: the handle
// seen from the side (two legs with round feet under a bar, open below),
// its cross-section (a small hatched disc between two dashes), and a loose
// sherd (a curved piece of wall). Returns their boxes.
struct Beside {
  // Boxes of the three added pieces, used to check they stay outside the vessel's drawing.
  cv::Rect side_view, section, sherd;
};

// Every size is a share of the vessel height h, and the pen is 0.25 mm given mm pixels per
// millimetre. Example: h = 600 and mm = 11.81 give gap 36, w 180 and pen lround(2.95) = 3; with
// right set the views start 36 px right of the vessel.
Beside DrawBeside(cv::Mat* grey, const cv::Rect& vessel, double mm, bool right) {
  Beside b;
  const int h = vessel.height;
  const int gap = static_cast<int>(0.06 * h);
  const int w = static_cast<int>(0.3 * h);
  const int x = right ? vessel.br().x + gap : vessel.x - gap - w;
  const int top = vessel.y;
  const int pen = std::max(1, static_cast<int>(std::lround(0.25 * mm)));
  const cv::Scalar ink(0);
  // The side view: a bar and two legs ending in round feet.
  const int leg = w / 6;
  cv::rectangle(*grey, cv::Rect(x, top, w, h / 12), ink, pen);
  for (const int lx : {x + leg / 2, x + w - leg - leg / 2}) {
    cv::rectangle(*grey, cv::Rect(lx, top + h / 12, leg, h / 5), ink, pen);
    cv::circle(*grey, cv::Point(lx + leg / 2, top + h / 12 + h / 5 + leg / 2), leg * 3 / 4, ink,
               pen);
  }
  // Widened by one leg on each side and extended by two below, so the round feet (radius 3/4 leg,
  // centred half a leg below each leg) fall inside the box.
  b.side_view = cv::Rect(x - leg, top, w + 2 * leg, h / 12 + h / 5 + 2 * leg);
  // The cross-section: a hatched disc between two dashes, below the view.
  const int r = std::max(4, static_cast<int>(0.025 * h));
  const cv::Point c(x + w / 2, top + h / 2);
  // The hatch lines go to a separate mask and are ANDed with a filled disc, so only the parts
  // inside the circle are inked; the line spacing is at least 3 px.
  cv::Mat hatch = cv::Mat::zeros(grey->size(), CV_8UC1);
  for (int d = -2 * r; d <= 2 * r; d += std::max(3, r / 2)) {
    cv::line(hatch, cv::Point(c.x + d - r, c.y + r), cv::Point(c.x + d + r, c.y - r),
             cv::Scalar(255), 1);
  }
  cv::Mat disc = cv::Mat::zeros(grey->size(), CV_8UC1);
  cv::circle(disc, c, r, cv::Scalar(255), cv::FILLED);
  grey->setTo(0, hatch & disc);
  cv::circle(*grey, c, r, ink, pen);
  cv::line(*grey, cv::Point(c.x - 3 * r, c.y), cv::Point(c.x - 2 * r, c.y), ink, pen);
  cv::line(*grey, cv::Point(c.x + 2 * r, c.y), cv::Point(c.x + 3 * r, c.y), ink, pen);
  // Spans both dashes, 6r wide, but only the disc's height of 2r.
  b.section = cv::Rect(c.x - 3 * r, c.y - r, 6 * r, 2 * r);
  // A loose sherd: a thick curved piece of wall, low down.
  std::vector<cv::Point> wall;
  const cv::Point s(x + w / 4, top + 3 * h / 4);
  // The outer edge goes down with x growing as t squared, then the inner edge comes back up 0.03h
  // to the right; closing the polygon gives a curved band of wall.
  for (int i = 0; i <= 10; ++i) {
    const double t = i / 10.0;
    wall.emplace_back(s.x + static_cast<int>(0.12 * h * t * t),
                      s.y + static_cast<int>(0.2 * h * t));
  }
  for (int i = 10; i >= 0; --i) {
    const double t = i / 10.0;
    wall.emplace_back(s.x + static_cast<int>(0.12 * h * t * t + 0.03 * h),
                      s.y + static_cast<int>(0.2 * h * t));
  }
  cv::polylines(*grey, wall, true, ink, pen);
  b.sherd = cv::boundingRect(wall);
  return b;
}

// Returns a category-2 drawing with bands on its exterior view ending on
// the axis (the exterior is right of the axis unless mirrored).
cv::Mat WithBands(const drawgen::Drawing& d, bool mirrored, double mm) {
  cv::Mat grey;
  cv::cvtColor(d.image, grey, cv::COLOR_BGR2GRAY);
  const int pen = std::max(1, static_cast<int>(std::lround(0.2 * mm)));
  for (const double share : {0.15, 0.35, 0.7}) {
    // Example: top_y 100 and foot_y 700 put the 0.35 band at y = 310.
    const int y = d.top_y + static_cast<int>(share * (d.foot_y - d.top_y));
    const int step = mirrored ? -1 : 1;
    // The walk starts four pixels off the axis so that ink on the axis itself does not end it at
    // once; it then runs while pixels are light (above 128) and stops at the first dark one or at
    // the image edge.
    int x = d.axis_x + step * 4;
    while (x > 0 && x < grey.cols - 1 && grey.at<uchar>(y, x) > 128) x += step;
    cv::line(grey, cv::Point(d.axis_x, y), cv::Point(x, y), cv::Scalar(0), pen);
  }
  cv::Mat bgr;
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

TEST(ClassifyDrawingTest, CategoryOfSingleDrawingsWhateverDecoratesThem) {
  struct Row {
    const char* name;
    int category;
    Shape shape;
    bool mirrored;
    SectionFill fill;
    bool handle;
    bool bands;
    bool annotated;  // caption, number and scale bar
  };
  const Row rows[] = {
      {"2, handle and bands", 2, Shape::kNeckedJar, false, SectionFill::kNone, true, true, false},
      {"2 mirrored, hatched, handle, bands", 2, Shape::kGlobularJar, true, SectionFill::kHatched,
       true, true, true},
      {"2 black section, bands", 2, Shape::kBeaker, false, SectionFill::kBlack, false, true, true},
      {"2 hatched, annotated", 2, Shape::kBowl, true, SectionFill::kHatched, false, false, true},
      {"1 with its exterior view", 1, Shape::kCylinder, false, SectionFill::kNone, false, false,
       true},
      {"1 mirrored, hatched", 1, Shape::kNeckedJar, true, SectionFill::kHatched, false, false,
       false},
      {"3 silhouette, annotated", 3, Shape::kGlobularJar, false, SectionFill::kNone, false, false,
       true},
  };
  const double dpi = 300;
  for (const Row& row : rows) {
    DrawOptions o;
    o.category = row.category;
    o.shape = row.shape;
    o.dpi = dpi;
    o.scale = 0.5;
    o.height_cm = 20;
    o.mirrored = row.mirrored;
    // Category-3 rows always get no section fill, whatever the row says.
    o.section_fill = row.category == 3 ? SectionFill::kNone : row.fill;
    o.handle = row.handle;
    o.caption = row.annotated;
    o.scale_bar = row.annotated;
    const drawgen::Drawing d = drawgen::Draw(o);
    // dpi / 25.4 is pixels per millimetre, about 11.81 at 300 dpi.
    const cv::Mat image = row.bands ? WithBands(d, row.mirrored, dpi / 25.4) : d.image;
    const CategoryFinding f = ClassifyDrawing(image, dpi);
    EXPECT_EQ(f.category, row.category) << row.name << ": " << f.reason;
    EXPECT_FALSE(f.reason.empty()) << row.name;
    // Only category-2 findings must be clear; other categories are checked for their number alone.
    if (row.category == 2) {
      EXPECT_TRUE(f.clear) << row.name;
    }
  }
  // A blank white image must give category 0 and an unclear finding.
  const CategoryFinding blank =
      ClassifyDrawing(cv::Mat(200, 200, CV_8UC3, cv::Scalar::all(255)), dpi);
  EXPECT_EQ(blank.category, 0);
  EXPECT_FALSE(blank.clear);
}

TEST(FindLayoutTest, HandleViewsAndSherdsBesideAVesselAreSetAside) {
  struct Row {
    const char* name;
    bool mirrored;  // the section (and the views beside it) on the right
    SectionFill fill;
  };
  const Row rows[] = {
      {"section right, hatched", true, SectionFill::kHatched},
      {"section left, outlined", false, SectionFill::kNone},
  };
  const double dpi = 300, mm = dpi / 25.4;
  for (const Row& row : rows) {
    DrawOptions o;
    o.category = 2;
    o.shape = Shape::kNeckedJar;
    o.dpi = dpi;
    o.scale = 0.25;
    o.height_cm = 36;
    o.mirrored = row.mirrored;
    o.section_fill = row.fill;
    o.handle = true;
    const drawgen::Drawing d = drawgen::Draw(o);
    cv::Mat grey;
    cv::cvtColor(d.image, grey, cv::COLOR_BGR2GRAY);
    cv::Mat points;
    // The vessel's box is the bounding box of all pixels darker than 128.
    cv::findNonZero(grey < 128, points);
    const cv::Rect vessel = cv::boundingRect(points);
    // Room beside the section for the views.
    const int room = vessel.height * 6 / 10;
    cv::copyMakeBorder(grey, grey, 0, 0, row.mirrored ? 0 : room, row.mirrored ? room : 0,
                       cv::BORDER_CONSTANT, cv::Scalar(255));
    // Padding on the left moves the vessel right by the same amount.
    const cv::Rect moved = vessel + cv::Point(row.mirrored ? 0 : room, 0);
    const Beside beside = DrawBeside(&grey, moved, mm, row.mirrored);
    cv::Mat image;
    cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);

    const PlateLayout layout = FindLayout(image, dpi);
    ASSERT_EQ(layout.drawings.size(), 1u) << row.name;
    EXPECT_EQ(layout.drawings[0].category, 2) << row.name << ": " << layout.drawings[0].reason;
    EXPECT_GE((layout.drawings[0].box & moved).area(), 0.95 * moved.area()) << row.name;
    // Each added piece may share less than half its area with the vessel's drawing.
    for (const cv::Rect& piece : {beside.side_view, beside.section, beside.sherd}) {
      EXPECT_LT((layout.drawings[0].box & piece).area(), 0.5 * piece.area()) << row.name;
    }
    // At least two items must be set aside, not necessarily one per piece.
    EXPECT_GE(layout.set_aside.size(), 2u) << row.name;
    // The whole image, with the added pieces still in it, must classify as category 2.
    const CategoryFinding f = ClassifyDrawing(image, dpi);
    EXPECT_EQ(f.category, 2) << row.name << ": " << f.reason;
  }
}

// The real drawings: each a vessel of category 2 (the stand too), the side
// view of a krater's handle set aside.
TEST(ClassifyDrawingTest, RealDrawings) {
  // The folder comes from a macro; truth.json lists each scan's file under files/, its dpi and its
  // category.
  const std::filesystem::path folder = ORVELLO_REAL_DRAWINGS;
  if (!std::filesystem::exists(folder / "truth.json")) {
    GTEST_SKIP() << "no real drawings at " << folder << ": skipped";
  }
  std::ifstream in(folder / "truth.json");
  const nlohmann::json truth = nlohmann::json::parse(in);
  for (const auto& d : truth["drawings"]) {
    const std::string file = d["file"].get<std::string>();
    const cv::Mat image = cv::imread((folder / "files" / file).string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << file;
    const CategoryFinding f = ClassifyDrawing(image, d["dpi"].get<double>());
    EXPECT_EQ(f.category, d["category"].get<int>()) << file << ": " << f.reason;
    const PlateLayout layout = FindLayout(image, d["dpi"].get<double>());
    // Each real scan holds one vessel and one scale bar.
    EXPECT_EQ(layout.drawings.size(), 1u) << file;
    EXPECT_EQ(layout.bars.size(), 1u) << file;
  }
}

}  // namespace
}  // namespace orvello::plates
