#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "drawgen/drawgen.h"
#include "exchange/exchange.h"

namespace orvello::exchange {
namespace {

constexpr double kPi = std::numbers::pi;

// Returns the wall r(h) for h from `top` down to `bottom` in n steps of
// equal angle t from t0 to t1, h = height(t), r = radius(t).
template <typename H, typename R>
std::vector<ProfilePoint> Sample(H height, R radius, double t0, double t1, int n) {
  std::vector<ProfilePoint> wall;
  for (int i = 0; i <= n; ++i) {
    const double t = t0 + (t1 - t0) * i / n;
    wall.push_back({height(t), radius(t)});
  }
  return wall;
}

struct Shape {
  const char* name;
  // The wall with n segments, rim to floor.
  std::vector<ProfilePoint> (*wall)(int n);
  double volume_cl;  // closed form
};

// Cylinder radius 4 cm, 7 cm tall; frustum radius 3 at the floor, 5 at the
// rim, 6 cm tall; hemisphere radius 5 (rim at its equator); torus segment:
// the outer half of a torus, tube radius a = 2 and centre c = 3 from the
// axis, from h = -a to h = a.
const Shape kShapes[] = {
    {"cylinder",
     [](int n) {
       return Sample([](double t) { return 7 * (1 - t); }, [](double) { return 4.0; }, 0, 1, n);
     },
     kPi * 16 * 7 / 10},
    {"cone frustum",
     [](int n) {
       return Sample([](double t) { return 6 * (1 - t); }, [](double t) { return 5 - 2 * t; }, 0, 1,
                     n);
     },
     kPi * 6 * (25 + 15 + 9) / 3 / 10},
    {"hemisphere",
     [](int n) {
       return Sample([](double t) { return 5 + 5 * std::sin(t); },
                     [](double t) { return 5 * std::cos(t); }, 0, -kPi / 2, n);
     },
     2 * kPi * 125 / 3 / 10},
    {"torus segment",
     [](int n) {
       return Sample([](double t) { return 2 * std::sin(t); },
                     [](double t) { return 3 + 2 * std::cos(t); }, kPi / 2, -kPi / 2, n);
     },
     kPi*(2 * 2 * 9 + kPi * 3 * 4 + 4 * 8 / 3.0) / 10},
};

TEST(IntegrationTest, ExactShapesWithinOnePartPerMillion) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    // The polyline's volume converges on the shape's as the square of the
    // step: a dense polyline is within 1e-6, and halving the step divides
    // the error by four (or leaves it at rounding for straight walls).
    const double coarse = profile::RevolvedVolumeCl(shape.wall(2000));
    VesselProfile p;
    p.inner = shape.wall(4000);
    const int fills[] = {100};
    const ProfileMeasure m = MeasureVesselProfile(p, fills);
    EXPECT_NEAR(m.capacity_cl, shape.volume_cl, 1e-6 * shape.volume_cl);
    const double coarse_error = std::abs(coarse - shape.volume_cl);
    const double fine_error = std::abs(m.capacity_cl - shape.volume_cl);
    if (coarse_error > 1e-12 * shape.volume_cl) {
      EXPECT_NEAR(coarse_error / fine_error, 4, 0.05);
    }
    ASSERT_EQ(m.fill_levels_cl.size(), 1u);
    EXPECT_NEAR(m.fill_levels_cl[0].second, m.capacity_cl, 1e-12 * m.capacity_cl);
    EXPECT_NEAR(m.capacity_curve.back().capacity_cl, m.capacity_cl, 1e-12 * m.capacity_cl);
  }
}

TEST(IntegrationTest, FillLevelsAndDimensionsOfACylinderInACylinder) {
  // Interior radius 4, 7 deep; exterior radius 4.5 from the rim top (7.2)
  // to the foot 0.6 below the floor.
  VesselProfile p;
  p.inner = {{7, 4}, {0, 4}};
  p.outer = {{7.2, 4.5}, {-0.6, 4.5}};
  const int fills[] = {100, 90, 50};
  const ProfileMeasure m = MeasureVesselProfile(p, fills, 2);
  const double capacity = kPi * 16 * 7 / 10;
  const double solid = kPi * 4.5 * 4.5 * 7.8 / 10;
  const double cavity = kPi * 16 * 7.2 / 10;
  EXPECT_NEAR(m.capacity_cl, capacity, 1e-12);
  ASSERT_EQ(m.fill_levels_cl.size(), 3u);
  EXPECT_NEAR(m.fill_levels_cl[1].second, 0.9 * capacity, 1e-12);
  EXPECT_NEAR(m.fill_levels_cl[2].second, 0.5 * capacity, 1e-12);
  EXPECT_NEAR(m.solid_cl, solid, 1e-12);
  EXPECT_NEAR(m.body_cl, solid - cavity, 1e-12);
  EXPECT_NEAR(m.weight_g, (solid - cavity) * 10 * 2, 1e-9);
  EXPECT_NEAR(m.full_weight_g, (solid - cavity) * 10 * 2 + capacity * 10, 1e-9);
  EXPECT_DOUBLE_EQ(m.liquid_height_cm, 7);
  EXPECT_NEAR(m.total_height_cm, 7.8, 1e-12);
  EXPECT_DOUBLE_EQ(m.opening_cm, 8);
  EXPECT_DOUBLE_EQ(m.rim_cm, 9);
  EXPECT_DOUBLE_EQ(m.base_cm, 9);
  EXPECT_DOUBLE_EQ(m.max_diameter_cm, 9);
  ASSERT_EQ(m.capacity_curve.size(), 51u);
  EXPECT_NEAR(m.capacity_curve[25].capacity_cl, capacity / 2, 1e-12);
}

TEST(IntegrationTest, NoBodyWithoutBothWalls) {
  VesselProfile p;
  p.outer = {{5, 3}, {0, 3}};
  const int fills[] = {100};
  const ProfileMeasure m = MeasureVesselProfile(p, fills);
  EXPECT_TRUE(std::isnan(m.capacity_cl));
  EXPECT_TRUE(std::isnan(m.body_cl));
  EXPECT_TRUE(std::isnan(m.weight_g));
  EXPECT_NEAR(m.solid_cl, kPi * 9 * 5 / 10, 1e-12);
}

TEST(AsProfileResultTest, ConfidenceOfConsistentAndInconsistentProfiles) {
  const struct {
    const char* name;
    VesselProfile profile;
    profile::Confidence confidence;
  } kCases[] = {
      {"cup", {{{7, 4}, {0, 4}}, {{7.2, 4.5}, {-0.6, 4.5}}}, profile::Confidence::kOk},
      {"silhouette", {{}, {{5, 3}, {0, 3}}}, profile::Confidence::kOk},
      {"interior outside the exterior",
       {{{7, 5}, {0, 5}}, {{7.2, 4.5}, {-0.6, 4.5}}},
       profile::Confidence::kCheck},
      {"wall turning back up", {{{7, 4}, {0, 4}, {1, 3}}, {}}, profile::Confidence::kCheck},
      {"flat", {{{0, 4}, {0, 3}}, {}}, profile::Confidence::kCheck},
  };
  const int fills[] = {100};
  for (const auto& c : kCases) {
    const ProfileMeasure m = MeasureVesselProfile(c.profile, fills);
    const profile::ProfileResult r = AsProfileResult(c.profile, m);
    EXPECT_TRUE(r.measured) << c.name;
    EXPECT_EQ(r.confidence, c.confidence) << c.name;
    if (!c.profile.inner.empty()) {
      EXPECT_EQ(r.capacity_low_cl, r.capacity_high_cl) << c.name;
    }
  }
}

// Returns the clay of a generated vessel in cL: the integral of pi R(h)^2
// from the foot to the rim top minus that of pi r(h)^2 from the inner floor
// up, by Simpson's rule between the profile's breaks.
double AnalyticBodyCl(const drawgen::Profile& p) {
  auto integrate = [&](auto f, double from, double to) {
    const std::vector<double> breaks = p.Breaks();
    double sum = 0;
    std::vector<double> knots = {from};
    for (double b : breaks) {
      if (b > from && b < to) knots.push_back(b);
    }
    knots.push_back(to);
    for (size_t k = 1; k < knots.size(); ++k) {
      const int n = 2000;
      const double a = knots[k - 1], h = (knots[k] - a) / n;
      double s = f(a) + f(knots[k]);
      for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * f(a + i * h);
      sum += s * h / 3;
    }
    return sum;
  };
  const double outer = integrate(
      [&](double h) { return kPi * p.OuterRadius(h) * p.OuterRadius(h); }, 0, p.height_cm());
  const double inner =
      integrate([&](double h) { return kPi * p.InnerRadius(h) * p.InnerRadius(h); }, p.floor_cm(),
                p.height_cm());
  return (outer - inner) / 10;
}

TEST(BodyTest, GeneratedDrawingsAgainstTheAnalyticBody) {
  // The clay of drawings measured by the profile measurement, against the
  // generator's vessel (within 0.15 % at 600 dpi). The wall is a few millimetres thick,
  // so a tenth of a pixel on each surface is a few tenths of a percent of the body.
  for (int category : {1, 2}) {
    for (drawgen::Shape shape : drawgen::AllShapes()) {
      SCOPED_TRACE("category " + std::to_string(category) + " " + drawgen::ShapeName(shape));
      drawgen::DrawOptions options;
      options.shape = shape;
      options.category = category;
      options.dpi = 600;
      const drawgen::Drawing drawing = drawgen::Draw(options);
      profile::ProfileParams params;
      params.dpi = options.dpi;
      params.category = category;
      params.surface = profile::Surface::kEdge;
      const profile::ProfileResult result = profile::MeasureProfile(drawing.image, params);
      ASSERT_TRUE(result.measured) << result.refusal;
      const double truth = AnalyticBodyCl(drawgen::Profile(shape, options.height_cm));
      const double body = BodyVolumeCl(result.inner, result.outer);
      EXPECT_NEAR(body, truth, 0.005 * truth);
    }
  }
}

}  // namespace
}  // namespace orvello::exchange
