// drawplate: composes a plate of generated vessels and prints the analytic
// values of each, the bar and the pixel size.
//
//   drawplate --out plate.png [--seed N] [--dpi D] [--scale S] [--vessels N]
//             [--bar-style plain|ticked|alternating|graduated] [--no-zero]
//             [--no-bar] [--bar-per-drawing] [--mixed-scales] [--tick-labels]
//             [--caption-lines N] [--caption-mm H] [--number-mm H]
//             [--antialias] [--noise]

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "drawgen/plate.h"

// Parses the command line into PlateOptions, composes the plate, writes the image, then prints the
// page's pixel size and bar, followed by one CSV row per vessel.
int main(int argc, char** argv) {
  using orvello::drawgen::PlateOptions;
  PlateOptions o;
  // The style is parsed as text and converted after parsing; the default matches PlateOptions.
  std::string out, style = "alternating";
  // The negative flags are inverted into their PlateOptions fields after parsing.
  bool no_zero = false, no_bar = false;
  CLI::App app(
      "Composes a plate of generated vessels with their catalogue numbers, a caption "
      "and a scale bar, and prints every vessel's analytic values.",
      "drawplate");
  app.add_option("--out", out, "Plate image to write")->required();
  app.add_option("--seed", o.seed, "Chooses the vessels and the layout")->capture_default_str();
  app.add_option("--dpi", o.dpi, "Scan resolution")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--scale", o.scale, "Drawn length / real length")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--vessels", o.vessels, "Number of vessels")
      ->check(CLI::Range(1, 8))
      ->capture_default_str();
  app.add_option("--bar-style", style, "plain, ticked, alternating or graduated (0 1 5 10)")
      ->check(CLI::IsMember({"plain", "ticked", "alternating", "graduated"}))
      ->capture_default_str();
  app.add_flag("--no-zero", no_zero, "Label the bar \"N cm\" only, without \"0\"");
  app.add_flag("--no-bar", no_bar, "No scale bar");
  app.add_flag("--bar-per-drawing", o.bar_per_drawing, "A bar of its own below each vessel");
  app.add_flag("--mixed-scales", o.mixed_scales,
               "With --bar-per-drawing: each vessel at its own scale (0.6, 1 or 1.5 times)");
  app.add_flag("--tick-labels", o.tick_labels, "Label every graduation (\"0 1 5 10 cm\")");
  app.add_option("--caption-lines", o.caption_lines, "Lines of caption at the foot")
      ->check(CLI::Range(0, 8))
      ->capture_default_str();
  app.add_option("--caption-mm", o.caption_mm, "Height of the caption's capitals, mm of paper")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--number-mm", o.number_mm, "Height of the catalogue numbers, mm of paper")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_flag("--antialias", o.antialias, "Anti-aliased drawings and text");
  app.add_flag("--noise", o.noise, "Grey paper with scan noise");
  // CLI11_PARSE returns from main on a parse error or --help, before any plate is composed.
  CLI11_PARSE(app, argc, argv);
  // IsMember has already limited the name to the four styles, so the conversion always finds a
  // match here.
  orvello::drawgen::ParseBarStyle(style, &o.bar_style);
  o.zero_label = !no_zero;
  o.bar = !no_bar;
  // Zero caption lines turn the caption off entirely, including the "Fig." line.
  o.caption = o.caption_lines > 0;
  const orvello::drawgen::Plate plate = orvello::drawgen::ComposePlate(o);
  if (!cv::imwrite(out, plate.image)) {
    std::cerr << "cannot write " << out << "\n";
    return 1;
  }
  // bar_cm and bar_px print 0 when there is no bar or each drawing has its own.
  std::printf("pixel_cm %.8g\nbar_cm %g\nbar_px %g\n", plate.pixel_cm, plate.bar_cm, plate.bar_px);
  std::printf(
      "vessel,category,mirror,shape,height_cm,capacity_cl,number,x,y,width,height,pixel_cm,"
      "bar_cm,bar_px\n");
  for (size_t i = 0; i < plate.vessels.size(); ++i) {
    const orvello::drawgen::PlateVessel& v = plate.vessels[i];
    // Vessels are numbered from 1, and mirror prints as 0 or 1; the bar columns are 0 without
    // per-drawing bars.
    std::printf("%zu,%d,%d,%s,%.6g,%.6g,%s,%d,%d,%d,%d,%.8g,%g,%g\n", i + 1, v.category,
                v.mirrored ? 1 : 0, orvello::drawgen::ShapeName(v.shape).c_str(), v.height_cm,
                v.truth.capacity_cl, v.number.c_str(), v.box.x, v.box.y, v.box.width, v.box.height,
                v.pixel_cm, v.bar_cm, v.bar_px);
  }
  return 0;
}
