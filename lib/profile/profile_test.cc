// The profile measurement against the drawing generator's analytic truth,
// clean and with the marks of real scans, and against real drawings traced
// by hand when they are present.

#include "profile/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

#include "drawgen/drawgen.h"
#include "profile/profile_internal.h"

namespace orvello::profile {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(RevolvedVolumeTest, ExactForPolylines) {
  struct Row {
    const char* name;
    std::vector<ProfilePoint> profile;
    double volume_cl;
  };
  const Row rows[] = {
      {"cylinder r 2 h 3", {{3, 2}, {0, 2}}, kPi * 4 * 3 / 10},
      {"cone r 3 h 4, apex down", {{4, 3}, {0, 0}}, kPi * 9 * 4 / 3 / 10},
      {"frustum in two pieces, floor first",
       {{0, 1}, {1, 1.5}, {2, 2}},
       kPi * 2 * (1 + 2 + 4) / 3 / 10},
      {"flat floor then wall", {{5, 2}, {0, 2}, {0, 0}}, kPi * 4 * 5 / 10},
      {"one point", {{1, 1}}, 0},
  };
  for (const Row& row : rows) {
    EXPECT_NEAR(RevolvedVolumeCl(row.profile), row.volume_cl, 1e-12) << row.name;
  }
}

TEST(RevolvedVolumeTest, FilledToALevel) {
  const std::vector<ProfilePoint> cone = {{4, 4}, {0, 0}};  // r = h
  struct Row {
    double height_cm;
    double volume_cl;
  };
  const Row rows[] = {
      {0, 0}, {2, kPi * 8 / 3 / 10}, {4, kPi * 64 / 3 / 10}, {9, kPi * 64 / 3 / 10}};
  for (const Row& row : rows) {
    EXPECT_NEAR(FilledVolumeCl(cone, row.height_cm), row.volume_cl, 1e-12) << row.height_cm;
  }
}

// A stroke's edges come from its ink, the grey of its end pixels and of
// the paper pixel beyond included: a scanned or turned edge spreads over two
// pixels, a fine pale stroke is ink too. The edges are where a bar of even
// ink with the stroke's amount and centre ends, exact for a symmetric grey.
TEST(StrokeTest, EdgesToAFractionOfAPixel) {
  struct Row {
    const char* name;
    std::vector<int> grey;  // one row of pixels; paper 255, ink 0
    double lo, hi;          // the ink's edges
    double tolerance;       // pixels
  };
  auto c = [](int g) { return (255 - g) / 255.0; };
  const double pale = c(180) + c(60) + c(180);  // the pale stroke's width
  const Row rows[] = {
      {"black run", {255, 255, 0, 0, 0, 0, 255, 255}, 2, 6, 1e-9},
      {"one black pixel", {255, 255, 255, 0, 255, 255}, 3, 4, 1e-9},
      {"edges spread over two pixels",
       {255, 204, 102, 0, 0, 0, 0, 102, 204, 255},
       3 - c(204) - c(102),
       7 + c(102) + c(204),
       1e-9},
      {"second pixel in not whole",
       {255, 128, 26, 0, 0, 0, 128, 255},
       3 - c(128) - c(26),
       6 + c(128),
       0.03},
      {"pale stroke", {255, 255, 180, 60, 180, 255, 255}, 3.5 - pale / 2, 3.5 + pale / 2, 1e-9},
  };
  for (const Row& row : rows) {
    cv::Mat grey(1, static_cast<int>(row.grey.size()), CV_8U);
    for (size_t i = 0; i < row.grey.size(); ++i) {
      grey.at<uchar>(0, static_cast<int>(i)) = static_cast<uchar>(row.grey[i]);
    }
    const Work work(grey, Levels2{255, 0});
    int x0 = 0;
    while (x0 < grey.cols && !work.mask.at<uchar>(0, x0)) ++x0;
    ASSERT_LT(x0, grey.cols) << row.name;
    const Stroke s = work.RowStroke(0, x0, work.RunEnd(0, x0));
    EXPECT_NEAR(s.lo(), row.lo, row.tolerance) << row.name;
    EXPECT_NEAR(s.hi(), row.hi, row.tolerance) << row.name;
  }
}

// One generated drawing and what the measurement must say about it.
struct Case {
  const char* name;
  drawgen::DrawOptions draw;
  Surface surface = Surface::kEdge;
  bool must_be_ok = true;         // confidence ok expected
  const char* warning = nullptr;  // a warning expected
  double tolerance = 0.01;        // relative error allowed
};

drawgen::DrawOptions Drawing(int category, drawgen::Shape shape, double dpi, double scale) {
  drawgen::DrawOptions o;
  o.category = category;
  o.shape = shape;
  o.dpi = dpi;
  o.scale = scale;
  return o;
}

std::vector<Case> Cases() {
  using drawgen::Shape;
  std::vector<Case> cases;
  auto add = [&](const char* name, drawgen::DrawOptions o, Surface surface, bool ok,
                 const char* warning = nullptr) {
    o.surface = surface == Surface::kEdge ? drawgen::Surface::kEdge : drawgen::Surface::kMiddle;
    cases.push_back({name, o, surface, ok, warning});
  };
  add("cat 2 cylinder 300 dpi", Drawing(2, Shape::kCylinder, 300, 1), Surface::kEdge, true);
  add("cat 2 globular 1200 dpi 1:4", Drawing(2, Shape::kGlobularJar, 1200, 0.25), Surface::kEdge,
      true);
  {
    auto o = Drawing(2, Shape::kNeckedJar, 600, 0.5);
    o.antialias = true;
    add("cat 2 necked, middle of the strokes", o, Surface::kMiddle, true);
  }
  {
    auto o = Drawing(2, Shape::kBowl, 300, 1);
    o.skew_deg = 2.5;
    add("cat 2 bowl turned 2.5 degrees", o, Surface::kEdge, true, "skew-corrected");
  }
  {
    auto o = Drawing(2, Shape::kBeaker, 300, 0.5);
    o.caption = true;
    o.scale_bar = true;
    o.specks = 40;
    add("cat 2 beaker with caption, scale bar, specks", o, Surface::kEdge, true, "ink-ignored");
  }
  {
    auto o = Drawing(2, Shape::kCone, 600, 0.5);
    o.pen_mm = 1;
    add("cat 2 cone drawn with a 1 mm pen", o, Surface::kMiddle, true);
  }
  {
    auto o = Drawing(2, Shape::kGlobularJar, 300, 1);
    o.section_fill = drawgen::SectionFill::kHatched;
    add("cat 2 globular, hatched section", o, Surface::kMiddle, true);
  }
  {
    auto o = Drawing(2, Shape::kCylinder, 300, 1);
    o.section_fill = drawgen::SectionFill::kBlack;
    add("cat 2 cylinder, black section", o, Surface::kMiddle, true);
  }
  {
    auto o = Drawing(2, Shape::kBeaker, 600, 1);
    o.breaks = 3;
    add("cat 2 beaker with gaps in its outline", o, Surface::kEdge, false, "open-outline");
  }
  add("cat 1 bowl 150 dpi", Drawing(1, Shape::kBowl, 150, 1), Surface::kEdge, true);
  {
    auto o = Drawing(1, Shape::kNeckedJar, 600, 0.5);
    o.mirrored = true;
    o.skew_deg = -3;
    o.antialias = true;
    add("cat 1 necked, mirrored, turned -3 degrees", o, Surface::kEdge, true, "skew-corrected");
  }
  {
    auto o = Drawing(1, Shape::kBowl, 300, 1);
    o.handle = true;
    // The handle leaves the exterior view's skew in doubt.
    add("cat 1 bowl with a handle", o, Surface::kMiddle, false, "asymmetric");
  }
  add("cat 3 filled globular", Drawing(3, Shape::kGlobularJar, 300, 1), Surface::kEdge, true);
  {
    auto o = Drawing(3, Shape::kCone, 600, 0.5);
    o.filled = false;
    add("cat 3 outlined cone, middle of the stroke", o, Surface::kMiddle, true);
  }
  {
    auto o = Drawing(3, Shape::kNeckedJar, 300, 1);
    o.skew_deg = 3;
    o.scale_bar = true;
    add("cat 3 necked turned 3 degrees with a scale bar", o, Surface::kEdge, true,
        "skew-corrected");
  }
  // Dust within a millimetre of the outline is no part of the vessel.
  {
    auto o = Drawing(3, Shape::kBowl, 600, 0.25);
    o.specks = 40;
    o.seed = 1415;
    add("cat 3 bowl 1:4 with specks beside its outline", o, Surface::kEdge, true, "ink-ignored");
  }
  {
    auto o = Drawing(1, Shape::kCylinder, 600, 0.5);
    o.specks = 40;
    o.seed = 1427;
    add("cat 1 cylinder with a speck just above its rim", o, Surface::kEdge, true, "ink-ignored");
  }
  // A fine outline, scanned and compressed, turned a little, beside a
  // scale bar, a caption and dust: whole, upright, and measured.
  auto plate = [](drawgen::DrawOptions o, unsigned seed) {
    o.caption = true;
    o.scale_bar = true;
    o.specks = 20;
    o.skew_deg = 0.7;
    o.filled = false;
    o.antialias = true;
    o.noise = true;
    o.jpeg_quality = 75;
    o.seed = seed;
    return o;
  };
  add("cat 3 necked 1:4, fine outline on a plate",
      plate(Drawing(3, Shape::kNeckedJar, 600, 0.25), 2314), Surface::kMiddle, false,
      "skew-corrected");
  add("cat 2 beaker 1:2, fine outline on a plate",
      plate(Drawing(2, Shape::kBeaker, 300, 0.5), 2052), Surface::kMiddle, false, "skew-corrected");
  // Gaps that cut a section's outline in two leave it the section: the
  // exterior view beside it is not measured in its place.
  {
    auto o = Drawing(1, Shape::kGlobularJar, 300, 0.25);
    o.breaks = 3;
    o.seed = 1710;
    add("cat 1 globular 1:4, its section cut in two by gaps", o, Surface::kEdge, false,
        "open-outline");
  }
  {
    auto o = Drawing(1, Shape::kCylinder, 300, 0.5);
    o.breaks = 3;
    o.seed = 1709;
    add("cat 1 cylinder 1:2, its section cut in two by gaps", o, Surface::kEdge, false,
        "open-outline");
  }
  // A turned drawing of black and white keeps the precision of its pixels,
  // not the grey edges the turn gives it: its range still holds.
  {
    auto o = Drawing(1, Shape::kCylinder, 300, 1);
    o.skew_deg = -3;
    add("cat 1 cylinder turned -3 degrees", o, Surface::kEdge, true, "skew-corrected");
  }
  {
    auto o = Drawing(3, Shape::kBowl, 150, 1);
    o.skew_deg = -3;
    add("cat 3 bowl at 150 dpi turned -3 degrees", o, Surface::kEdge, true, "skew-corrected");
  }
  return cases;
}

TEST(MeasureProfileTest, GeneratedDrawings) {
  for (const Case& c : Cases()) {
    const drawgen::Drawing d = drawgen::Draw(c.draw);
    ProfileParams p;
    p.dpi = c.draw.dpi;
    p.scale = c.draw.scale;
    p.category = c.draw.category;
    p.side = c.draw.mirrored ? Side::kRight : Side::kLeft;
    p.surface = c.surface;
    const ProfileResult r = MeasureProfile(d.image, p);
    ASSERT_TRUE(r.measured) << c.name << ": " << r.refusal;
    const bool solid = c.draw.category == 3;
    const double value = solid ? r.solid_cl : r.capacity_cl;
    const double low = solid ? r.solid_low_cl : r.capacity_low_cl;
    const double high = solid ? r.solid_high_cl : r.capacity_high_cl;
    const double truth = d.truth.capacity_cl;
    EXPECT_NEAR(value / truth, 1, c.tolerance) << c.name;
    EXPECT_LE(low, truth) << c.name;
    EXPECT_GE(high, truth) << c.name;
    EXPECT_LE((high - low) / 2 / value, 0.03) << c.name;
    if (c.must_be_ok) {
      EXPECT_EQ(r.confidence, Confidence::kOk) << c.name;
    } else {
      EXPECT_EQ(r.confidence, Confidence::kCheck) << c.name;
    }
    if (c.warning) {
      EXPECT_TRUE(r.HasWarning(c.warning)) << c.name << ": " << c.warning;
    }
    if (!solid) {
      EXPECT_NEAR(r.liquid_height_cm / d.truth.liquid_height_cm, 1, 0.01) << c.name;
      EXPECT_NEAR(r.opening_cm / d.truth.opening_diameter_cm, 1, 0.02) << c.name;
      ASSERT_FALSE(r.fill_levels_cl.empty()) << c.name;
      EXPECT_NEAR(r.fill_levels_cl.front().second, r.capacity_cl, 1e-9 * r.capacity_cl) << c.name;
    }
    EXPECT_NEAR(r.total_height_cm / d.truth.total_height_cm, 1, 0.01) << c.name;
  }
}

// The same vessel at any resolution and scale gives the same capacity.
TEST(MeasureProfileTest, SameVesselAtEveryResolution) {
  struct Row {
    double dpi;
    double scale;
  };
  const Row rows[] = {{150, 1}, {300, 0.5}, {600, 1}, {1200, 0.25}};
  for (int category : {1, 2, 3}) {
    std::vector<double> values;
    for (const Row& row : rows) {
      const drawgen::Drawing d =
          drawgen::Draw(Drawing(category, drawgen::Shape::kGlobularJar, row.dpi, row.scale));
      ProfileParams p;
      p.dpi = row.dpi;
      p.scale = row.scale;
      p.category = category;
      p.surface = Surface::kEdge;
      const ProfileResult r = MeasureProfile(d.image, p);
      ASSERT_TRUE(r.measured) << category << " " << row.dpi << " " << row.scale;
      values.push_back(category == 3 ? r.solid_cl : r.capacity_cl);
    }
    for (size_t i = 1; i < values.size(); ++i) {
      EXPECT_NEAR(values[i] / values[0], 1, 0.01)
          << "category " << category << " at " << rows[i].dpi << " dpi x " << rows[i].scale;
    }
  }
}

// A section drawn without its exterior view is turned level by its floor's
// lines: a skew left in would change the capacity by several per cent.
TEST(MeasureProfileTest, SectionAloneTurnedLevel) {
  struct Row {
    drawgen::Shape shape;
    double degrees;  // counter-clockwise as seen
  };
  const Row rows[] = {{drawgen::Shape::kGlobularJar, 2},
                      {drawgen::Shape::kGlobularJar, -3},
                      {drawgen::Shape::kCylinder, 2.5},
                      {drawgen::Shape::kBowl, 2.5},
                      {drawgen::Shape::kCone, -1}};
  for (const Row& row : rows) {
    const std::string name =
        drawgen::ShapeName(row.shape) + " turned " + std::to_string(row.degrees);
    const drawgen::Drawing d = drawgen::Draw(Drawing(1, row.shape, 300, 1));
    // The section stands left of the axis, the view right of a gap of paper.
    cv::Mat grey;
    cv::cvtColor(d.image, grey, cv::COLOR_BGR2GRAY);
    int gap = grey.cols / 3;
    while (gap < 2 * grey.cols / 3 && cv::countNonZero(grey.col(gap) < 128) > 0) ++gap;
    ASSERT_LT(gap, 2 * grey.cols / 3) << name;
    cv::Mat section = d.image(cv::Rect(0, 0, gap, d.image.rows)).clone();
    const cv::Mat turn = cv::getRotationMatrix2D(
        cv::Point2f(section.cols / 2.0f, section.rows / 2.0f), row.degrees, 1);
    cv::warpAffine(section, section, turn, section.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(255));
    ProfileParams p;
    p.category = 1;
    p.surface = Surface::kEdge;
    const ProfileResult r = MeasureProfile(section, p);
    ASSERT_TRUE(r.measured) << name << ": " << r.refusal;
    const double truth = d.truth.capacity_cl;
    EXPECT_NEAR(r.geometry.skew_degrees, row.degrees, 0.2) << name;
    EXPECT_NEAR(r.capacity_cl / truth, 1, 0.01) << name;
    EXPECT_LE(r.capacity_low_cl, truth) << name;
    EXPECT_GE(r.capacity_high_cl, truth) << name;
  }
}

// Drawings that no capacity can be vouched for: refused or `check`.
TEST(MeasureProfileTest, RefusesOrDoubts) {
  struct Row {
    const char* name;
    cv::Mat image;
    int category;
    double dpi;
  };
  const cv::Mat blank(600, 800, CV_8UC3, cv::Scalar::all(255));
  // A stand: an axis and a wall section that never reaches it, open at the
  // top and at the bottom.
  cv::Mat stand = blank.clone();
  cv::line(stand, {300, 20}, {300, 580}, cv::Scalar::all(0), 2);
  const std::vector<cv::Point> wall = {{420, 40}, {470, 40}, {520, 560}, {470, 560}};
  cv::polylines(stand, std::vector<std::vector<cv::Point>>{wall}, true, cv::Scalar::all(0), 2);
  cv::line(stand, {150, 40}, {180, 560}, cv::Scalar::all(0), 2);
  const Row rows[] = {
      {"blank page", blank, 2, 300},
      {"stand open at both ends", stand, 2, 300},
      {"stand read as category 1", stand, 1, 300},
      {"no dpi", stand, 2, 0},
  };
  for (const Row& row : rows) {
    ProfileParams p;
    p.dpi = row.dpi;
    p.category = row.category;
    p.side = Side::kRight;
    const ProfileResult r = MeasureProfile(row.image, p);
    EXPECT_TRUE(!r.measured || r.confidence == Confidence::kCheck) << row.name;
    if (!r.measured) {
      EXPECT_FALSE(r.refusal.empty()) << row.name;
    }
  }
}

// The side of the section is read from the drawing, in both categories,
// on both sides, however the wall is drawn and whatever decorates the
// exterior view; a side given is measured and held against the drawing.
TEST(MeasureProfileTest, SideOfTheSection) {
  using drawgen::SectionFill;
  using drawgen::Shape;
  struct Row {
    const char* name;
    int category;
    Shape shape;
    SectionFill fill;
    bool decorated;
    bool handle;
    bool mirrored;
  };
  const Row rows[] = {
      {"cat 2 cylinder outlined", 2, Shape::kCylinder, SectionFill::kNone, false, false, false},
      {"cat 2 cylinder outlined, right", 2, Shape::kCylinder, SectionFill::kNone, false, false,
       true},
      {"cat 2 globular hatched, decorated, handle, right", 2, Shape::kGlobularJar,
       SectionFill::kHatched, true, true, true},
      {"cat 2 necked black, decorated, handle", 2, Shape::kNeckedJar, SectionFill::kBlack, true,
       true, false},
      {"cat 2 bowl hatched, decorated, right", 2, Shape::kBowl, SectionFill::kHatched, true, false,
       true},
      {"cat 2 cone outlined, handle, right", 2, Shape::kCone, SectionFill::kNone, false, true,
       true},
      {"cat 1 beaker outlined, right", 1, Shape::kBeaker, SectionFill::kNone, false, false, true},
      {"cat 1 globular black, decorated", 1, Shape::kGlobularJar, SectionFill::kBlack, true, false,
       false},
      {"cat 1 necked hatched, decorated, right", 1, Shape::kNeckedJar, SectionFill::kHatched, true,
       false, true},
  };
  enum class Given { kNone, kRight, kWrong };
  for (const Row& row : rows) {
    drawgen::DrawOptions o = Drawing(row.category, row.shape, 300, 0.5);
    o.section_fill = row.fill;
    o.decorated = row.decorated;
    o.handle = row.handle;
    o.mirrored = row.mirrored;
    const drawgen::Drawing d = drawgen::Draw(o);
    const Side drawn = row.mirrored ? Side::kRight : Side::kLeft;
    const Side other = row.mirrored ? Side::kLeft : Side::kRight;
    for (Given given : {Given::kNone, Given::kRight, Given::kWrong}) {
      const std::string name = std::string(row.name) + (given == Given::kNone    ? ", not given"
                                                        : given == Given::kRight ? ", given right"
                                                                                 : ", given wrong");
      ProfileParams p;
      p.category = row.category;
      p.dpi = 300;
      p.scale = 0.5;
      p.surface = Surface::kEdge;
      if (given != Given::kNone) p.side = given == Given::kRight ? drawn : other;
      const ProfileResult r = MeasureProfile(d.image, p);
      ASSERT_TRUE(r.measured) << name << ": " << r.refusal;
      ASSERT_TRUE(r.side.has_value()) << name;
      EXPECT_EQ(r.side_given, given != Given::kNone) << name;
      EXPECT_FALSE(r.side_evidence.empty()) << name;
      if (given == Given::kWrong) {
        EXPECT_EQ(*r.side, other) << name;
        EXPECT_TRUE(r.HasWarning(kWarnSideContradicts)) << name;
        EXPECT_EQ(r.confidence, Confidence::kCheck) << name;
        continue;
      }
      EXPECT_EQ(*r.side, drawn) << name;
      EXPECT_FALSE(r.HasWarning(kWarnSideContradicts)) << name;
      EXPECT_FALSE(r.HasWarning(kWarnSideUncertain)) << name;
      EXPECT_FALSE(r.HasWarning(kWarnNoSection)) << name;
      EXPECT_NEAR(r.capacity_cl / d.truth.capacity_cl, 1, 0.01) << name;
    }
  }
}

// Returns the part of `d` (a category-2 drawing) above row `cut`, its
// section closed by a line across its wall there, as a sherd is drawn;
// with `closed`, a line across the whole drawing closes it too.
cv::Mat Sherd(const drawgen::Drawing& d, int cut, bool closed) {
  cv::Mat grey;
  cv::cvtColor(d.image, grey, cv::COLOR_BGR2GRAY);
  const uchar* row = grey.ptr<uchar>(cut - 1);
  int left = 0, right = 0;
  for (int x = 0; x < grey.cols; ++x) (x < d.axis_x - 2 ? left : right) += row[x] < 128;
  const int dir = left > right ? -1 : 1;
  int inner = -1, outer = -1;
  for (int x = d.axis_x + 3 * dir; x >= 0 && x < grey.cols; x += dir) {
    if (row[x] >= 128) continue;
    if (inner < 0) inner = x;
    outer = x;
  }
  grey.rowRange(cut, grey.rows).setTo(255);
  cv::line(grey, {inner, cut - 1}, {outer, cut - 1}, cv::Scalar(0));
  if (closed) cv::line(grey, {0, cut - 1}, {grey.cols - 1, cut - 1}, cv::Scalar(0));
  cv::Mat out;
  cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
  return out;
}

// A fragment is not a vessel: a sherd without its floor, an interior
// closed by a mere line, an exterior view measured as a section are
// refused or say `check` with the reason.
TEST(MeasureProfileTest, FragmentsAreNotVessels) {
  drawgen::DrawOptions o = Drawing(2, drawgen::Shape::kGlobularJar, 300, 0.5);
  o.section_fill = drawgen::SectionFill::kHatched;
  const drawgen::Drawing d = drawgen::Draw(o);
  const int half = (d.top_y + d.foot_y) / 2;
  struct Row {
    const char* name;
    cv::Mat image;
    std::optional<Side> side;
    const char* warning;  // expected when measured
  };
  const Row rows[] = {
      {"sherd open below", Sherd(d, half, false), std::nullopt, kWarnFloorUncertain.data()},
      {"sherd closed by a line", Sherd(d, half, true), std::nullopt, kWarnFloorUncertain.data()},
      {"exterior view as the section", d.image, Side::kRight, kWarnNoSection.data()},
  };
  for (const Row& row : rows) {
    ProfileParams p;
    p.dpi = 300;
    p.scale = 0.5;
    p.surface = Surface::kEdge;
    p.side = row.side;
    const ProfileResult r = MeasureProfile(row.image, p);
    if (!r.measured) {
      EXPECT_FALSE(r.refusal.empty()) << row.name;
      continue;
    }
    EXPECT_EQ(r.confidence, Confidence::kCheck) << row.name;
    EXPECT_TRUE(r.HasWarning(row.warning)) << row.name << ": " << row.warning;
  }
}

// A brim line drawn from the axis, level with a raised outer part of the
// rim, lets the interior reach over the lower inner lip for a few rows:
// the opening stays the inner wall's.
TEST(MeasureProfileTest, RimSpikeIsNotTheOpening) {
  const drawgen::DrawOptions o = Drawing(2, drawgen::Shape::kCylinder, 300, 1);
  const drawgen::Drawing d = drawgen::Draw(o);
  const drawgen::Profile profile(o.shape, o.height_cm);
  const double k = 300 / 2.54;
  const double axis = d.surface.axis_x + 0.5;
  const int inner = static_cast<int>(axis - profile.InnerRadius(o.height_cm) * k);
  const int outer = static_cast<int>(axis - profile.OuterRadius(o.height_cm) * k);
  const int rise = static_cast<int>(0.012 * (d.foot_y - d.top_y));
  cv::Mat image = d.image.clone();
  image(cv::Rect(outer, d.top_y - rise, (inner - outer) / 2, rise)).setTo(cv::Scalar::all(0));
  cv::line(image, {d.axis_x, d.top_y - rise}, {(d.axis_x + inner) / 2, d.top_y - rise},
           cv::Scalar::all(0));
  ProfileParams p;
  p.dpi = 300;
  p.scale = 1;
  p.surface = Surface::kEdge;
  const ProfileResult r = MeasureProfile(image, p);
  ASSERT_TRUE(r.measured) << r.refusal;
  EXPECT_NEAR(r.opening_cm / d.truth.opening_diameter_cm, 1, 0.02);
}

// Handles rising above the rim (a volute krater's, drawn in section on the
// section's side and as a loop on the exterior view's) are not the rim: the
// interior stops at the axis line's top, and says the rim was in doubt.
TEST(MeasureProfileTest, HandleAboveTheRimIsNotTheRim) {
  struct Row {
    const char* name;
    bool mirrored;
    bool filled;  // the handle's section filled, else outlined
  };
  const Row rows[] = {{"section right, handle filled", true, true},
                      {"section left, handle outlined", false, false}};
  for (const Row& row : rows) {
    drawgen::DrawOptions o = Drawing(2, drawgen::Shape::kBowl, 300, 0.5);
    o.section_fill = drawgen::SectionFill::kHatched;
    o.mirrored = row.mirrored;
    o.height_px = 900;
    const drawgen::Drawing d = drawgen::Draw(o);
    cv::Mat image = d.image.clone();
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    // The rim's outer edge on the section's side, two rows below its top.
    const int dir = row.mirrored ? 1 : -1;
    int outer = row.mirrored ? grey.cols - 1 : 0;
    while (grey.at<uchar>(d.top_y + 2, outer) > 128) outer -= dir;
    const int tall = (d.foot_y - d.top_y) / 2;
    const cv::Point centre(outer - dir * tall / 5, d.top_y - tall / 2 + 8);
    const cv::Size axes(tall / 5, tall / 2);
    cv::ellipse(image, centre, axes, 0, 0, 360, cv::Scalar::all(0), row.filled ? cv::FILLED : 3);
    cv::ellipse(image, cv::Point(2 * d.axis_x - centre.x, centre.y), axes, 0, 0, 360,
                cv::Scalar::all(0), 3);
    ProfileParams p;
    p.dpi = 300;
    p.scale = 0.5;
    p.surface = Surface::kEdge;
    const ProfileResult r = MeasureProfile(image, p);
    ASSERT_TRUE(r.measured) << row.name << ": " << r.refusal;
    EXPECT_NEAR(r.capacity_cl / d.truth.capacity_cl, 1, 0.01) << row.name;
    EXPECT_TRUE(r.HasWarning(kWarnRimUncertain)) << row.name;
    EXPECT_EQ(r.confidence, Confidence::kCheck) << row.name;
  }
}

// An axis drawn dashed, as many publications draw it, is the axis: the
// section's side found, the rim at the line's top.
TEST(MeasureProfileTest, DashedAxisLine) {
  struct Row {
    const char* name;
    int dash, gap;  // pixels
  };
  const Row rows[] = {{"short dashes", 12, 6}, {"long dashes, long gaps", 40, 20}};
  drawgen::DrawOptions o = Drawing(2, drawgen::Shape::kGlobularJar, 300, 0.5);
  o.section_fill = drawgen::SectionFill::kHatched;
  o.mirrored = true;
  const drawgen::Drawing d = drawgen::Draw(o);
  for (const Row& row : rows) {
    cv::Mat image = d.image.clone();
    for (int y = 0; y < image.rows; ++y) {
      const bool alone = image.at<cv::Vec3b>(y, d.axis_x - 3)[0] > 128 &&
                         image.at<cv::Vec3b>(y, d.axis_x + 3)[0] > 128;
      if (y % (row.dash + row.gap) >= row.dash && alone) {
        image(cv::Rect(d.axis_x - 2, y, 5, 1)).setTo(cv::Scalar::all(255));
      }
    }
    ProfileParams p;
    p.dpi = 300;
    p.scale = 0.5;
    p.surface = Surface::kEdge;
    const ProfileResult r = MeasureProfile(image, p);
    ASSERT_TRUE(r.measured) << row.name << ": " << r.refusal;
    EXPECT_EQ(r.side, Side::kRight) << row.name;
    EXPECT_NEAR(r.capacity_cl / d.truth.capacity_cl, 1, 0.01) << row.name;
    EXPECT_EQ(r.confidence, Confidence::kOk) << row.name;
  }
}

TEST(DrawOverlayTest, ShowsKeptAndIgnoredInk) {
  drawgen::DrawOptions o = Drawing(2, drawgen::Shape::kBowl, 300, 1);
  o.caption = true;
  const drawgen::Drawing d = drawgen::Draw(o);
  ProfileParams p;
  p.surface = Surface::kEdge;
  const ProfileResult r = MeasureProfile(d.image, p);
  ASSERT_TRUE(r.measured) << r.refusal;
  const cv::Mat overlay = DrawOverlay(d.image, r);
  ASSERT_EQ(overlay.size(), d.image.size());
  auto count = [&](cv::Scalar colour) {
    cv::Mat hit;
    cv::inRange(overlay, colour, colour, hit);
    return cv::countNonZero(hit);
  };
  struct Row {
    const char* what;
    cv::Scalar colour;
  };
  const Row rows[] = {{"ignored ink (the caption)", cv::Scalar(0, 140, 255)},
                      {"kept ink", cv::Scalar(140, 60, 0)}};
  for (const Row& row : rows) EXPECT_GT(count(row.colour), 50) << row.what;
}

// Real published drawings whose interiors were traced by hand, when the
// folder is present (it is not part of the repository).
TEST(MeasureProfileTest, RealDrawings) {
  const std::filesystem::path folder = ORVELLO_REAL_DRAWINGS;
  if (!std::filesystem::exists(folder / "truth.json")) {
    GTEST_SKIP() << "no real drawings at " << folder << ": skipped";
  }
  std::ifstream in(folder / "truth.json");
  const nlohmann::json truth = nlohmann::json::parse(in);
  for (const auto& d : truth["drawings"]) {
    const std::string file = d["file"];
    const cv::Mat image = cv::imread((folder / "files" / file).string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << file;
    // With the side given, and found from the drawing.
    for (const bool given : {true, false}) {
      ProfileParams p;
      p.dpi = d["dpi"];
      p.scale = d["scale"];
      p.category = d["category"];
      if (given) p.side = d["mirror"] ? Side::kRight : Side::kLeft;
      const ProfileResult r = MeasureProfile(image, p);
      const std::string name = file + (given ? ", side given" : ", side found");
      if (d["measurable"]) {
        ASSERT_TRUE(r.measured) << name << ": " << r.refusal;
        const double expected = d["capacity_cl"];
        EXPECT_NEAR(r.capacity_cl / expected, 1, static_cast<double>(d["tolerance"])) << name;
        EXPECT_EQ(r.side, d["mirror"] ? Side::kRight : Side::kLeft) << name;
      } else {
        EXPECT_TRUE(!r.measured || r.confidence == Confidence::kCheck) << name;
      }
    }
  }
}

}  // namespace
}  // namespace orvello::profile
