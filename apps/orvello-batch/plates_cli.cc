/*
 * Measures whole plates. It turns an image, a folder of images or a CSV manifest into PlateJob
 * entries whose defaults come from the command line, with manifest rows able to override dpi,
 * scale and bar per plate. Each plate goes through plates::MeasurePlate, and its overview, crops
 * and overlays are written as soon as it is done. The CSV text and the JSON array are kept in
 * memory and written only after the last plate. The exit status is 0, then 1 when a plate is
 * unreadable or a drawing is refused, and 2 when the options, input or output folder cannot be
 * used.
 */
#include "plates_cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "batch/manifest.h"
#include "batch/output.h"
#include "common/columns.h"
#include "common/csv.h"
#include "common/image_io.h"
#include "common/safe_file.h"
#include "plates/ocr.h"
#include "plates/plates.h"

namespace orvello::batch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Lowercases, then trims spaces and tabs at both ends; a string made only of these gives an empty
// string. For example, a header " Scale " gives "scale".
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t start = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t");
  return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

// The extension is compared after Lower, so scan.TIF counts as an image.
bool IsImage(const fs::path& path) {
  const std::string ext = Lower(path.extension().string());
  for (const char* known : {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp"}) {
    if (ext == known) return true;
  }
  return false;
}

// Used for the console summary, where a non-finite pixel size prints as 0.
double Finite(double value) { return std::isfinite(value) ? value : 0; }

// JSON has no NaN or infinity, so non-finite values become null.
json Number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// A non-finite value gives an empty cell. Other values keep six significant digits, e.g. 2.54 /
// 300 prints as 0.00846667.
std::string CsvNumber(double value) {
  if (!std::isfinite(value)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// imencode picks the encoder from the path's extension. Returns false when encoding or WriteWhole
// fails; the callers below ignore the result, so the exit status does not depend on it.
bool WriteImage(const fs::path& path, const cv::Mat& image) {
  std::vector<uchar> bytes;
  const std::string ext = path.extension().string();
  if (!cv::imencode(ext, image, bytes)) return false;
  return WriteWhole(path, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                           bytes.size())) == WriteOutcome::kWritten;
}

}  // namespace

// Any argument equal to --plates selects the plate run, wherever it appears.
bool WantsPlates(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--plates") return true;
  }
  return false;
}

// The header must name a file column and may name dpi, scale and bar, in any order or case. Each
// row starts from `defaults`, and only its non-empty fields replace values. Any error sets `error`
// and returns no jobs, so one bad row refuses the whole manifest.
std::vector<PlateJob> ReadPlateManifest(const std::string& text, const fs::path& folder,
                                        const PlateJob& defaults, std::string* error) {
  const char separator = DetectSeparator(text);
  const std::vector<CsvRecord> records = SplitCsv(text, error, separator);
  std::vector<PlateJob> jobs;
  if (records.empty()) {
    // Keeps SplitCsv's own message when it set one.
    if (error->empty()) *error = "the manifest is empty";
    return jobs;
  }
  int file = -1, dpi = -1, scale = -1, bar = -1;
  // If a header name repeats, the later column wins because each match overwrites the index.
  for (size_t i = 0; i < records[0].fields.size(); ++i) {
    const std::string name = Lower(records[0].fields[i]);
    const int index = static_cast<int>(i);
    if (name == "file") file = index;
    if (name == "dpi") dpi = index;
    if (name == "scale") scale = index;
    if (name == "bar") bar = index;
  }
  if (file < 0) {
    *error = "the manifest's header has no file column";
    return jobs;
  }
  // Gives an empty string when the column is absent or the row is shorter than the header, so that
  // value keeps its default.
  auto field = [](const CsvRecord& r, int column) {
    return column >= 0 && column < static_cast<int>(r.fields.size()) ? Lower(r.fields[column])
                                                                     : std::string();
  };
  for (size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    PlateJob job = defaults;
    fs::path path = record.fields[static_cast<size_t>(file)];
    job.file = path.is_relative() ? folder / path : path;
    std::string text_dpi = field(record, dpi), text_scale = field(record, scale),
                text_bar = field(record, bar);
    // A semicolon separator means decimal commas, so 0,5 becomes 0.5 before parsing; a ratio such
    // as 1:3 is unaffected.
    if (separator == ';') {
      std::replace(text_dpi.begin(), text_dpi.end(), ',', '.');
      std::replace(text_scale.begin(), text_scale.end(), ',', '.');
      std::replace(text_bar.begin(), text_bar.end(), ',', '.');
    }
    if (!text_dpi.empty()) job.dpi = ParseNumber(text_dpi);
    if (!text_scale.empty()) job.scale = ParseScale(text_scale);
    if (!text_bar.empty()) job.bar_cm = plates::ParseLength(text_bar);
    // The negated comparisons also refuse NaN. The dpi must be finite and above 0, while scale and
    // bar only need to be at least 0, so 0 passes here.
    if (!(job.dpi > 0) || !std::isfinite(job.dpi) || !(job.scale >= 0) || !(job.bar_cm >= 0)) {
      *error = "line " + std::to_string(record.line) +
               ": the dpi must be a number above 0, the scale a number or ratio, the bar a "
               "length such as 5cm";
      jobs.clear();
      return jobs;
    }
    jobs.push_back(job);
  }
  return jobs;
}

int RunPlatesCommandLine(int argc, const char* const* argv) {
  // Plate-mode defaults live here rather than in BatchOptions; dpi is set to 300 below.
  std::string input, output = "orvello-plates", bar, surface_name = "middle", prefer = "bar";
  PlateJob defaults;
  defaults.dpi = 300;
  std::string scale_text;
  bool plates_flag = false;
  CLI::App app(
      "Measures whole plates: finds every vessel drawing on each page and its category, "
      "reads the scale bars and the catalogue numbers (OCR), and measures each drawing "
      "with the profile measurement, which finds the side of its section. Input: a plate "
      "image, a folder of them, or a CSV manifest (header file and optional dpi, scale, "
      "bar). Writes plates.csv, "
      "plates.json and, per plate, the overview, every drawing's crop and overlay.\nExit "
      "status: 0 every drawing measured, 1 some refused or a plate unreadable, 2 input or "
      "output folder unusable.",
      "orvello-batch --plates");
  // Required because this app also receives the --plates that selected it, and CLI11 refuses
  // arguments it does not declare.
  app.add_flag("--plates", plates_flag, "Measure whole plates")->required();
  app.add_option("input", input, "Plate image, folder of plates, or CSV manifest")->required();
  app.add_option("-o,--out", output, "Output folder")->capture_default_str();
  app.add_option("--dpi", defaults.dpi, "Scan resolution of the plates (dots per inch)")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--scale", scale_text,
                 "Scale of the drawings (drawn / real, 0.5 or 1:2), used where no bar is "
                 "found or read; a drawing whose bar differs by more than 1 % says check");
  app.add_option("--bar", bar, "Length of the plates' scale bars (5cm, 50mm), instead of OCR");
  app.add_option("--prefer", prefer,
                 "Which pixel size is measured when a drawing's bar and the given dpi and "
                 "scale differ by more than 1 % (the drawing then says check): bar or given")
      ->check(CLI::IsMember({"bar", "given"}))
      ->capture_default_str();
  app.add_option("--surface", surface_name,
                 "Where the surface lies in an outline stroke: middle or edge")
      ->check(CLI::IsMember({"middle", "edge"}))
      ->capture_default_str();
  try {
    // The whole argv is parsed, because --plates is an option and not a leading word. Help gives
    // 0, and any other parse error gives 2.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  // Checked here instead of by a validator. It must be above 0, stricter than the manifest's test
  // of at least 0.
  if (!scale_text.empty()) {
    defaults.scale = ParseScale(scale_text);
    if (!(defaults.scale > 0)) {
      std::cerr << "the scale must be a number above 0 or a ratio such as 1:3\n";
      return 2;
    }
  }
  if (!bar.empty()) {
    defaults.bar_cm = plates::ParseLength(bar);
    if (!(defaults.bar_cm > 0)) {
      std::cerr << "the bar length must be a length such as 5cm or 50mm, not " << bar << "\n";
      return 2;
    }
  }
  profile::Surface surface = profile::Surface::kMiddle;
  profile::ParseSurface(surface_name, &surface);
  plates::Prefer preference = plates::Prefer::kBar;
  plates::ParsePrefer(prefer, &preference);

  std::vector<PlateJob> jobs;
  const fs::path in = input;
  std::error_code code;
  // The input kind is decided in order: a directory, then any path ending in .csv, then any other
  // regular file. Anything else falls through to the final error.
  if (fs::is_directory(in, code)) {
    std::vector<fs::path> files;
    // Takes only regular image files directly in the folder, without recursion, and sorts them so
    // plate numbers do not depend on the listing order.
    for (const auto& entry : fs::directory_iterator(in, code)) {
      if (entry.is_regular_file() && IsImage(entry.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      PlateJob job = defaults;
      job.file = file;
      jobs.push_back(job);
    }
  } else if (Lower(in.extension().string()) == ".csv") {
    std::ifstream stream(in, std::ios::binary);
    if (!stream) {
      std::cerr << "cannot read the manifest " << in.string() << "\n";
      return 2;
    }
    std::stringstream text;
    text << stream.rdbuf();
    std::string error;
    jobs = ReadPlateManifest(text.str(), in.parent_path(), defaults, &error);
    if (!error.empty()) {
      std::cerr << in.string() << ": " << error << "\n";
      return 2;
    }
  } else if (fs::is_regular_file(in, code)) {
    PlateJob job = defaults;
    job.file = in;
    jobs.push_back(job);
  } else {
    std::cerr << "no plate image, folder or manifest at " << in.string() << "\n";
    return 2;
  }
  // Reached only once every job is known, so a bad input returns before the output folder is
  // prepared.
  const std::string unusable = PrepareOutputFolder(output);
  if (!unusable.empty()) {
    std::cerr << unusable << "\n";
    return 2;
  }

  std::string warning;
  std::unique_ptr<plates::TextReader> reader = plates::MakeOcrReader(&warning);
  // Without OCR the run still goes on, and the reader is passed to MeasurePlate regardless.
  if (!reader->Available()) std::cerr << "warning: " << warning << "\n";

  json all = json::array();
  std::ostringstream csv;
  // The header order must match the field order of each drawing's row below; adding a column means
  // changing both.
  csv << "plate,index,x,y,width,height,category,mirror,name,pixel_cm,pixel_source,bar_cm,"
         "status,refusal,capacity_cl,capacity_low_cl,capacity_high_cl,solid_cl,"
         "liquid_height_cm,total_height_cm,opening_cm,rim_cm,max_diameter_cm,base_cm,"
         "confidence,warnings,crop,overlay,side,side_source,side_evidence,category_reason,"
         "pixel_cm_bar,pixel_cm_given\n";
  bool all_measured = true;
  for (size_t p = 0; p < jobs.size(); ++p) {
    const PlateJob& job = jobs[p];
    char prefix[32];
    // Plates are numbered from 1 with three digits: the third plate, scan.tif, gets 003- followed
    // by SafeFileName of scan. This keeps equal stems apart.
    std::snprintf(prefix, sizeof prefix, "%03zu-", p + 1);
    const std::string folder = prefix + SafeFileName(job.file.stem().string());
    json plate = {{"plate", job.file.string()}, {"folder", folder}};
    const cv::Mat image = LoadDrawing(job.file.string());
    // An unreadable plate gets an error entry in plates.json and no CSV row, and it makes the
    // status 1; the run continues with the next plate.
    if (image.empty()) {
      plate["error"] = "cannot read the image";
      all.push_back(plate);
      all_measured = false;
      std::cerr << job.file.string() << ": cannot read the image\n";
      continue;
    }
    plates::PlateParams params;
    params.dpi = job.dpi;
    params.scale = job.scale;
    params.bar_cm = job.bar_cm;
    params.surface = surface;
    params.prefer = preference;
    const plates::PlateResult r = plates::MeasurePlate(image, params, reader.get());
    fs::create_directories(fs::path(output) / folder, code);
    WriteImage(fs::path(output) / folder / "overview.jpg", plates::DrawOverview(image, r));
    plate[kKeyPixelCm] = Number(r.pixel_cm);
    plate[kKeyPixelSource] = plates::PixelSourceName(r.source);
    plate[kKeyBarCm] = Number(r.bar_cm);
    plate[kKeyBarText] = r.bar_text;
    plate["prefer"] = plates::PreferName(preference);
    plate["bars"] = json::array();
    for (size_t b = 0; b < r.layout.bars.size(); ++b) {
      const plates::ScaleBar& bar = r.layout.bars[b];
      // Each bar is paired with the reading of the same index in r.bar_readings.
      const plates::ScaleReading& reading = r.bar_readings[b];
      plate["bars"].push_back({{"x", bar.box.x},
                               {"y", bar.box.y},
                               {"width", bar.box.width},
                               {"height", bar.box.height},
                               {"length_px", bar.length_px},
                               {"graduations_x", bar.graduations},
                               {"label", reading.text},
                               {kKeyBarCm, Number(reading.bar_cm)},
                               {kKeyPixelCm, Number(reading.pixel_cm)},
                               {kKeyWarnings, reading.warnings}});
    }
    plate["set_aside"] = json::array();
    for (const plates::DrawingItem& item : r.layout.set_aside) {
      plate["set_aside"].push_back({{"x", item.box.x},
                                    {"y", item.box.y},
                                    {"width", item.box.width},
                                    {"height", item.box.height},
                                    {"reason", item.reason}});
    }
    plate[kKeyWarnings] = r.warnings;
    plate["overview"] = folder + "/overview.jpg";
    plate["drawings"] = json::array();
    for (const std::string& w : r.warnings) std::cerr << job.file.string() << ": " << w << "\n";
    // Each drawing writes a crop, an overlay, one JSON record and one CSV row. The image paths
    // stored in both files are relative to the output folder.
    for (const plates::DrawingResult& d : r.drawings) {
      char name[32];
      // For example, index 3 gives drawing-03.png and drawing-03-overlay.png.
      std::snprintf(name, sizeof name, "drawing-%02d", d.index);
      const std::string crop = folder + "/" + name + ".png";
      const std::string overlay = folder + "/" + name + "-overlay.png";
      WriteImage(fs::path(output) / crop, d.crop);
      WriteImage(fs::path(output) / overlay, profile::DrawOverlay(d.crop, d.profile));
      const profile::ProfileResult& m = d.profile;
      if (!m.measured) all_measured = false;
      std::string warnings;
      // The CSV cell joins the warnings with spaces, while the JSON record keeps them as an array.
      for (const std::string& w : m.warnings) warnings += (warnings.empty() ? "" : " ") + w;
      const std::string side = m.side ? std::string(profile::SideName(*m.side)) : std::string();
      // Empty when no side was found, given when it came from the parameters, otherwise drawing.
      const std::string side_source = !m.side ? "" : m.side_given ? "given" : "drawing";
      json record = {
          {"index", d.index},
          {"box",
           {{"x", d.box.x}, {"y", d.box.y}, {"width", d.box.width}, {"height", d.box.height}}},
          {"category", d.category},
          {kKeyCategoryReason, d.category_reason},
          {"mirror", d.mirror},
          {kKeySide, side},
          {kKeySideSource, side_source},
          {kKeySideEvidence, m.side_evidence},
          {"name", d.name},
          {kKeyPixelCm, Number(d.pixel_cm)},
          {kKeyPixelSource, plates::PixelSourceName(d.source)},
          {kKeyPixelCmBar, Number(d.pixel_cm_bar)},
          {kKeyPixelCmGiven, Number(d.pixel_cm_given)},
          {kKeyBarCm, Number(d.bar_cm)},
          {"status", m.measured ? "measured" : "refused"},
          {"refusal", m.refusal},
          {kKeyCapacityCl, Number(m.capacity_cl)},
          {kKeyCapacityLowCl, Number(m.capacity_low_cl)},
          {kKeyCapacityHighCl, Number(m.capacity_high_cl)},
          {kKeySolidCl, Number(m.solid_cl)},
          {kKeyLiquidHeightCm, Number(m.liquid_height_cm)},
          {kKeyTotalHeightCm, Number(m.total_height_cm)},
          {kKeyOpeningCm, Number(m.opening_cm)},
          {kKeyRimCm, Number(m.rim_cm)},
          {kKeyMaxDiameterCm, Number(m.max_diameter_cm)},
          {kKeyBaseCm, Number(m.base_cm)},
          {kKeyConfidence, std::string(profile::ConfidenceName(m.confidence))},
          {kKeyWarnings, m.warnings},
          {"crop", crop},
          {"overlay", overlay}};
      json fills = json::array();
      // Each fill level is stored as a [percent, centilitres] pair, with null for a non-finite
      // volume.
      for (const auto& [percent, cl] : m.fill_levels_cl) fills.push_back({percent, Number(cl)});
      record[kKeyFillLevelsCl] = fills;
      plate["drawings"].push_back(record);
      // Free text goes through CsvTextField and numbers through CsvNumber. side and side_source
      // are written bare, and the separator is always a comma.
      csv << CsvTextField(job.file.string()) << ',' << d.index << ',' << d.box.x << ',' << d.box.y
          << ',' << d.box.width << ',' << d.box.height << ',' << d.category << ','
          << (d.mirror ? 1 : 0) << ',' << CsvTextField(d.name) << ',' << CsvNumber(d.pixel_cm)
          << ',' << plates::PixelSourceName(d.source) << ',' << CsvNumber(d.bar_cm) << ','
          << (m.measured ? "measured" : "refused") << ',' << CsvTextField(m.refusal) << ','
          << CsvNumber(m.capacity_cl) << ',' << CsvNumber(m.capacity_low_cl) << ','
          << CsvNumber(m.capacity_high_cl) << ',' << CsvNumber(m.solid_cl) << ','
          << CsvNumber(m.liquid_height_cm) << ',' << CsvNumber(m.total_height_cm) << ','
          << CsvNumber(m.opening_cm) << ',' << CsvNumber(m.rim_cm) << ','
          << CsvNumber(m.max_diameter_cm) << ',' << CsvNumber(m.base_cm) << ','
          << profile::ConfidenceName(m.confidence) << ',' << CsvTextField(warnings) << ','
          << CsvTextField(crop) << ',' << CsvTextField(overlay) << ',' << side << ',' << side_source
          << ',' << CsvTextField(m.side_evidence) << ',' << CsvTextField(d.category_reason) << ','
          << CsvNumber(d.pixel_cm_bar) << ',' << CsvNumber(d.pixel_cm_given) << '\n';
    }
    std::cout << job.file.string() << ": " << r.drawings.size() << " drawings, pixel size "
              << Finite(r.pixel_cm) << " cm (" << plates::PixelSourceName(r.source) << ")\n";
    all.push_back(plate);
  }
  // The JSON is not attempted when the CSV write fails; either failure gives status 2.
  if (WriteWhole(fs::path(output) / "plates.csv", csv.str()) != WriteOutcome::kWritten ||
      WriteWhole(fs::path(output) / "plates.json", all.dump(2) + "\n") != WriteOutcome::kWritten) {
    std::cerr << "cannot write the results into " << output << "\n";
    return 2;
  }
  return all_measured ? 0 : 1;
}

}  // namespace orvello::batch
