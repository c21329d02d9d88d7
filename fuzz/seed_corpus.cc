// Writes the seed corpora of the fuzz targets, one directory per target:
//
//   orvello_fuzz_seeds <corpus directory>
//
// Small hand-made masks, generated vessel drawings of each category at a low
// resolution (category 1 zoomed, so that its outline is long enough to be
// chosen), the same masks with extreme resolutions and scales, and command
// lines. Says which seeds the tool would measure.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "batch/manifest.h"
#include "batch/record_json.h"
#include "batch/stream.h"
#include "common/mask.h"
#include "common/run.h"
#include "dispatch/measure.h"
#include "drawgen/drawgen.h"
#include "exchange/exchange.h"
#include "fuzz_case.h"

namespace orvello::fuzz {
namespace drawgen = orvello::drawgen;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One file of a corpus: `name` becomes the file name under the target's directory in WriteSeeds,
// and `bytes` is its whole content.
struct Seed {
  std::string name;
  Bytes bytes;
};

// Builds a one-channel 8-bit mask of `rows` x `cols` whose cell (y, x) holds value(y, x) cast to a
// byte; the callers here pass only values from 0 to 255.
cv::Mat Cells(int rows, int cols, const std::function<int(int, int)>& value) {
  cv::Mat cells(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x)
      cells.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(value(y, x));
  }
  return cells;
}

// Returns EncodeMaskCase(...), after checking that it decodes back to the
// zoomed cells, the dpi and the scale.
Bytes Encode(const cv::Mat& cells, int zoom, double dpi, double scale, bool raw) {
  const Bytes bytes = EncodeMaskCase(cells, zoom, dpi, scale, raw);
  const MaskCase c = DecodeMaskCase(bytes);
  cv::Mat zoomed;
  // The expected mask is the cells enlarged 2^zoom times on both axes with nearest-neighbour
  // sampling, so each cell becomes a solid block: zoom 3 turns the 24 x 64 cells of zoomed-box
  // into 192 x 512 pixels of 8 x 8 blocks.
  cv::resize(cells, zoomed, cv::Size(), 1 << zoom, 1 << zoom, cv::INTER_NEAREST);
  // The numbers are compared bit for bit, not with ==, so that the NaN seeds match themselves and
  // a changed sign or a subnormal turned to zero counts as a mismatch.
  const bool same_numbers =
      std::bit_cast<std::uint64_t>(c.dpi) == std::bit_cast<std::uint64_t>(dpi) &&
      std::bit_cast<std::uint64_t>(c.scale) == std::bit_cast<std::uint64_t>(scale);
  // Any difference stops the program with status 1, so no corpus ever holds a seed whose bytes
  // mean something other than its name says.
  if (c.mask.size() != zoomed.size() || cv::countNonZero(c.mask != zoomed) != 0 || !same_numbers) {
    std::cerr << "a seed does not decode to its mask\n";
    std::exit(1);
  }
  return bytes;
}

// Each hand-made mask is encoded unzoomed and binarised except two: raw-values keeps its grey
// values and zoomed-box is zoomed eightfold; `set` maps a condition to 255 or 0.
std::vector<Seed> SmallMasks(double dpi, double scale) {
  const auto set = [](bool ink) { return ink ? 255 : 0; };
  std::vector<Seed> seeds = {
      {"empty-1x1", Encode(Cells(1, 1, [](int, int) { return 0; }), 0, dpi, scale, false)},
      {"set-1x1", Encode(Cells(1, 1, [](int, int) { return 255; }), 0, dpi, scale, false)},
      {"all-set-5x7", Encode(Cells(5, 7, [](int, int) { return 255; }), 0, dpi, scale, false)},
      {"checker-8x8",
       Encode(Cells(8, 8, [&](int y, int x) { return set((x + y) % 2); }), 0, dpi, scale, false)},
      {"row-0-6x9",
       Encode(Cells(6, 9, [&](int y, int) { return set(y == 0); }), 0, dpi, scale, false)},
      {"column-0-9x6",
       Encode(Cells(9, 6, [&](int, int x) { return set(x == 0); }), 0, dpi, scale, false)},
      {"raw-values-4x6",
       Encode(Cells(4, 6, [](int y, int x) { return (y * 6 + x) % 3 == 0 ? 255 : 254 - x; }), 0,
              dpi, scale, true)},
      {"box-32x48",
       Encode(
           Cells(32, 48, [&](int y, int x) { return set(y == 2 || y == 29 || x == 3 || x == 40); }),
           0, dpi, scale, false)},
      {"zoomed-box-24x64",
       Encode(
           Cells(24, 64, [&](int y, int x) { return set(y == 1 || y == 22 || x == 1 || x == 20); }),
           3, dpi, scale, false)},
  };
  return seeds;
}

// The mask of `cells` with resolutions and scales the arguments accept
// or refuse at their limits.
std::vector<Seed> Extremes(const std::string& name, const cv::Mat& cells, int zoom) {
  using limits = std::numeric_limits<double>;
  // Pairs of dpi and scale at the edges of the number range: zero, NaN, infinity, negative,
  // subnormal (1e-310), the largest double, and products that overflow (1e300 x 1e300) or cancel
  // (1e100 x 1e-100).
  static const struct {
    const char* name;
    double dpi;
    double scale;
  } kArgs[] = {
      {"dpi-0", 0, 1},
      {"dpi-nan", limits::quiet_NaN(), 1},
      {"dpi-inf", limits::infinity(), 1},
      {"scale-negative", 300, -1},
      {"scale-1e-310", 300, 1e-310},
      {"scale-1e-100", 300, 1e-100},
      {"dpi-1e-310", 1e-310, 1},
      {"dpi-scale-1e300", 1e300, 1e300},
      {"dpi-max", limits::max(), 1},
      {"dpi-1e100-scale-1e-100", 1e100, 1e-100},
      {"dpi-3e-5", 3e-5, 1},
  };
  std::vector<Seed> seeds;
  for (const auto& a : kArgs) {
    // Each seed is named after the mask and the pair, for example "comb-dpi-nan".
    seeds.push_back({name + "-" + a.name, Encode(cells, zoom, a.dpi, a.scale, false)});
  }
  return seeds;
}

// Generates a drawing of the category and shape at `dpi` and binarises it; only category 3 is
// smoothed with a 5 x 5 Gaussian first.
cv::Mat DrawnMask(int category, drawgen::Shape shape, double dpi, bool filled) {
  drawgen::DrawOptions options;
  options.category = category;
  options.shape = shape;
  options.dpi = dpi;
  options.filled = filled;
  const drawgen::Drawing drawing = drawgen::Draw(options);
  return Binarise(drawing.image, category == 3 ? Smoothing::kGaussian5x5 : Smoothing::kNone);
}

// Returns true when the tool of `category` measures the drawing of the case
// `bytes` decodes to (status 0).
bool Measures(int category, const Bytes& bytes) {
  // An empty mask or a dpi and scale that ArgsValid refuses count as not measured without running
  // the tool; otherwise only a measurement with Failure::kNone counts.
  const MaskCase c = DecodeMaskCase(bytes);
  if (c.mask.empty() || !ArgsValid({"", c.dpi, c.scale})) return false;
  return Measure(GetCategory(category), DrawingOf(c.mask), c.dpi, c.scale).failure ==
         Failure::kNone;
}

// A filled comb of eleven teeth in the left third of 24 x 72 cells: zoomed
// eightfold, its outline is longer than 3000 pixels, as a category-1 section
// outline must be, on a mask of 192 x 576 pixels only.
cv::Mat CombCells() {
  // Teeth are the eleven odd columns 1, 3, ..., 21 over rows 1 to 21, joined by row 22 across
  // columns 1 to 21; columns 22 to 71 stay empty, and zoom 3 gives 192 x 576 pixels.
  return Cells(24, 72, [](int y, int x) {
    const bool tooth = x >= 1 && x <= 21 && x % 2 == 1 && y >= 1 && y <= 21;
    const bool spine = y == 22 && x >= 1 && x <= 21;
    return tooth || spine ? 255 : 0;
  });
}

std::vector<Seed> DrawingSeeds(int category) {
  // Resolution of the drawing, dpi given to the measurement, zoom exponent.
  const double drawn_dpi = category == 3 ? 24 : category == 2 ? 32 : 37.5;
  const double dpi = category == 2 ? 600 : 300;
  const int zoom = category == 1 ? 3 : 0;
  // A zoomed category-1 drawing is large and slow to measure: one shape.
  const std::vector<drawgen::Shape> shapes =
      category == 1 ? std::vector<drawgen::Shape>{drawgen::Shape::kGlobularJar}
                    : drawgen::AllShapes();
  std::vector<Seed> seeds;
  for (const drawgen::Shape shape : shapes) {
    const cv::Mat cells = DrawnMask(category, shape, drawn_dpi, true);
    const std::string name = "drawing-" + drawgen::ShapeName(shape);
    seeds.push_back({name, Encode(cells, zoom, dpi, 1, false)});
    // Extreme arguments are added once per category, on the globular jar for categories 2 and 3;
    // category 1 takes them from the comb instead.
    if (category != 1 && shape == drawgen::Shape::kGlobularJar) {
      for (Seed& s : Extremes(name, cells, zoom)) seeds.push_back(std::move(s));
    }
  }
  if (category == 3) {
    // Category 3 also gets an outline-only necked jar, the only seed drawn with `filled` false.
    const cv::Mat outline = DrawnMask(3, drawgen::Shape::kNeckedJar, drawn_dpi, false);
    seeds.push_back({"drawing-necked-outline", Encode(outline, zoom, dpi, 1, false)});
  }
  if (category == 1) {
    seeds.push_back({"comb", Encode(CombCells(), 3, dpi, 1, false)});
    for (Seed& s : Extremes("comb", CombCells(), 3)) seeds.push_back(std::move(s));
  }
  // The small masks come last, encoded with this category's dpi and a scale of 1.
  for (Seed& s : SmallMasks(dpi, 1)) seeds.push_back(std::move(s));
  return seeds;
}

// The first byte is the argument count, then the arguments separated by single zero bytes with
// none after the last: {"orvelloCMD2", "", "", ""} gives 4 followed by the program name and three
// zero bytes.
Bytes CommandLine(const std::vector<std::string>& args) {
  Bytes bytes{static_cast<std::uint8_t>(args.size())};
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) bytes.push_back(0);
    bytes.insert(bytes.end(), args[i].begin(), args[i].end());
  }
  return bytes;
}

std::vector<Seed> ArgsSeeds() {
  static const struct {
    const char* name;
    std::vector<std::string> args;
  } kLines[] = {
      {"none", {"orvelloCMD3"}},
      {"path-only", {"orvelloCMD3", "vase.tiff"}},
      {"two", {"orvelloCMD3", "vase.tiff", "600"}},
      {"three", {"orvelloCMD3", "dessin 1.png", "600", "0.5"}},
      {"four", {"orvelloCMD3", "a.jpg", "300", "1", "x"}},
      {"five", {"orvelloCMD", "a.jpg", "300", "1", "x", "y"}},
      {"comma", {"orvelloCMD", "a.jpg", "300", "1,5"}},
      {"exponent", {"orvelloCMD", "a.jpg", "3E2", "5E-1"}},
      {"hex", {"orvelloCMD", "a.jpg", "0x12C", "0x1p-1"}},
      {"nan", {"orvelloCMD", "a.jpg", "nan", "1"}},
      {"infinity", {"orvelloCMD", "a.jpg", "300", "inf"}},
      {"negative", {"orvelloCMD", "a.jpg", "-300", "1"}},
      {"zero", {"orvelloCMD", "a.jpg", "0", "0"}},
      {"text", {"orvelloCMD", "a.jpg", "trois cents", "  42abc"}},
      {"subnormal", {"orvelloCMD2", "a.jpg", "300", "1e-310"}},
      {"huge", {"orvelloCMD2", "a.jpg", "1e308", "1e308"}},
      {"empty", {"orvelloCMD2", "", "", ""}},
  };
  std::vector<Seed> seeds;
  for (const auto& line : kLines) seeds.push_back({line.name, CommandLine(line.args)});
  return seeds;
}

// Image files for the loading target: a small drawing in every format the
// tools read, and the faults loading refuses (cut, corrupt, oversized).
std::vector<Seed> LoadSeeds() {
  // A small category-3 drawing at 40 dpi, encoded by the image library into each extension, with
  // the JPEG variants set by encoder parameters.
  drawgen::DrawOptions options;
  options.category = 3;
  options.dpi = 40;
  const cv::Mat drawing = drawgen::Draw(options).image;
  const auto encode = [&](const char* extension, std::vector<int> parameters = {}) {
    std::vector<uchar> bytes;
    cv::imencode(extension, drawing, bytes, parameters);
    return Bytes(bytes.begin(), bytes.end());
  };
  std::vector<Seed> seeds = {
      {"drawing.png", encode(".png")},
      {"drawing.jpg", encode(".jpg")},
      {"progressive.jpg", encode(".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"restarts.jpg", encode(".jpg", {cv::IMWRITE_JPEG_RST_INTERVAL, 2})},
      {"drawing.bmp", encode(".bmp")},
      {"drawing.tiff", encode(".tiff")},
      {"drawing.ppm", encode(".ppm")},
  };
  // The damaged seeds start from seeds[1] (the plain JPEG) and seeds[0] (the PNG), so reordering
  // the list above changes which file they damage.
  Bytes cut = seeds[1].bytes;
  // Keeps only the first half of the JPEG's bytes.
  cut.resize(cut.size() / 2);
  seeds.push_back({"cut.jpg", cut});
  Bytes flipped = seeds[1].bytes;
  // Changes eight bytes, every fifth one across the 40 bytes from the middle, so the file keeps
  // its length and start but its data is corrupt.
  for (size_t i = flipped.size() / 2; i < flipped.size() / 2 + 40; i += 5) flipped[i] ^= 0x5A;
  seeds.push_back({"flipped.jpg", flipped});
  Bytes huge = seeds[0].bytes;
  for (int i : {16, 17, 20, 21}) huge[i] = 0x7F;  // IHDR: about 2 x 10^9 squared
  seeds.push_back({"huge.png", huge});
  return seeds;
}

// Copies the characters of `text` unchanged as bytes.
Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The profile readers' seeds: a small profile written in each form (its
// first byte chooses the reader), and texts at the readers' edges.
std::vector<Seed> ExchangeSeeds() {
  exchange::VesselProfile profile;
  profile.inner = {{8, 4}, {6, 4.5}, {3, 4.2}, {1, 3}, {0, 1.5}};
  profile.outer = {{8.3, 4.4}, {6, 5}, {3, 4.7}, {0.5, 3.5}, {-0.6, 2}};
  exchange::VesselProfile inner_only;
  inner_only.inner = profile.inner;
  std::vector<Seed> seeds;
  const std::pair<const char*, exchange::Format> kForms[] = {{"csv", exchange::Format::kCsv},
                                                             {"svg", exchange::Format::kSvg},
                                                             {"dxf", exchange::Format::kDxf}};
  for (const auto& [name, format] : kForms) {
    // Each seed's first byte is the format's enumerator value; the exchange fuzzer takes that byte
    // modulo 3 to choose the reader before reading the rest.
    const std::string tag(1, static_cast<char>(format));
    seeds.push_back(
        {std::string("profile.") + name, BytesOf(tag + exchange::Export(profile, format))});
    seeds.push_back(
        {std::string("inner-only.") + name, BytesOf(tag + exchange::Export(inner_only, format))});
  }
  const char kCsv = static_cast<char>(exchange::Format::kCsv);
  const char kSvg = static_cast<char>(exchange::Format::kSvg);
  // Hand-written texts no Export produces: CSV columns in another order, and SVG with relative,
  // horizontal and vertical path commands, a closing z, and a separate axis path.
  seeds.push_back({"columns-reordered.csv",
                   BytesOf(std::string(1, kCsv) +
                           "radius_cm,part,height_cm\n4,inner,8\n0.5,inner,0\n4.4,outer,8.3\n")});
  seeds.push_back({"path-commands.svg",
                   BytesOf(std::string(1, kSvg) +
                           "<svg width=\"100mm\" viewBox=\"0 0 100 100\"><path id=\"inner\" "
                           "d=\"M 10 10 l 5 20 h 10 V 40 z\"/><path id=\"axis\" d=\"M 50 0 V "
                           "100\"/></svg>")});
  return seeds;
}

// The manifest reader's seeds: the header spellings, separators, quoting
// and columns a manifest may hold.
std::vector<Seed> ManifestSeeds() {
  // Headers in two languages and in mixed case with spaces, ';' and ',' separators, decimal
  // commas, a ratio scale, empty fields, CRLF line ends with a non-ASCII byte, and quoted fields
  // holding a comma, a newline and doubled quotes.
  return {
      {"plain.csv", BytesOf("file,category,dpi,scale\nvase.png,2,300,1\nbowl.jpg,3,600,0.5\n")},
      {"french.csv", BytesOf("fichier;catégorie;ppp;échelle;côté\nvase.png;2;300;0,5;droite\n")},
      {"mirror-auto.csv",
       BytesOf("File , Category,DPI,Scale,mirror,site\n\"a, b.png\",auto,300,1:3,yes,Athens\n")},
      {"empty-fields.csv", BytesOf("file,category,dpi,scale,side\nvase.png,,,,left\n,2,300,1,\n")},
      {"windows-1252.csv", BytesOf("file,category,dpi,scale\r\nvase\xe9.png,1,300,1\r\n")},
      {"quoted-newline.csv",
       BytesOf("file,category,dpi,scale,note\n\"two\nlines.png\",2,300,1,\"say \"\"hi\"\"\"\n")},
  };
}

// The stream reader's seeds: a stream of three drawings with two records,
// one line damaged, and the last line cut short.
std::vector<Seed> StreamSeeds() {
  // The header claims three drawings but only indexes 0 and 2 get a line, so drawing 1 has none.
  batch::StreamHeader header;
  header.count = 3;
  header.input = "catalogue.csv";
  header.fill_percents = {100, 90, 80};
  header.extra_columns = {"site"};
  batch::Record record;
  record.job.file = "vase.png";
  record.job.category = "2";
  record.job.dpi = "300";
  record.job.scale = "1";
  record.job.extra = {"Athens"};
  record.status = batch::Status::kMeasured;
  record.water_image = "eau/001-vase.jpg";
  const std::string line =
      "{\"index\":0,\"key\":\"k0\",\"record\":" + batch::SerializeRecord(record) + "}";
  // The same record is reused for index 2 with only its status and message changed, so it still
  // names the water image of index 0.
  record.status = batch::Status::kUnreadable;
  record.message = "not an image";
  const std::string other =
      "{\"index\":2,\"key\":\"k2\",\"record\":" + batch::SerializeRecord(record) + "}";
  const std::string head = batch::HeaderLine(header) + "\n";
  return {
      {"header-only.jsonl", BytesOf(head)},
      {"two-records.jsonl", BytesOf(head + line + "\n" + other + "\n")},
      {"damaged-and-cut.jsonl",
       BytesOf(head + line.substr(0, line.size() / 2) + "\n" + other + "\n" + line.substr(0, 40))},
  };
}

// Creates `dir` and writes each seed as a binary file, replacing any file of the same name; it
// stops at the first seed that fails, leaving the earlier ones in place.
bool WriteSeeds(const std::filesystem::path& dir, const std::vector<Seed>& seeds) {
  std::filesystem::create_directories(dir);
  for (const Seed& seed : seeds) {
    std::ofstream file(dir / seed.name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(seed.bytes.data()),
               static_cast<std::streamsize>(seed.bytes.size()));
    if (!file) {
      std::cerr << "cannot write " << (dir / seed.name) << "\n";
      return false;
    }
  }
  return true;
}

// The three drawing targets are written first, then load, args and the three text targets; the
// first write that fails makes the run return 1.
int Run(const std::filesystem::path& root) {
  static const struct {
    const char* target;
    int category;
  } kTargets[] = {{"silhouette", 3}, {"median", 2}, {"leftedge", 1}};
  for (const auto& t : kTargets) {
    const std::vector<Seed> seeds = DrawingSeeds(t.category);
    int measured = 0;
    size_t bytes = 0;
    std::string drawings_not_measured;
    for (const Seed& s : seeds) {
      const bool measures = Measures(t.category, s.bytes);
      // A bool adds 1 when the tool measures the seed and 0 when it does not.
      measured += measures;
      bytes += s.bytes.size();
      // Only the base drawings are checked: "comb" and names with a single hyphen; names with more
      // hyphens, such as the extremes' "-dpi-0" variants and "drawing-necked-outline", are left
      // out.
      const bool drawing = s.name == "comb" || (s.name.starts_with("drawing-") &&
                                                s.name.find('-') == s.name.rfind('-'));
      if (!measures && drawing) {
        drawings_not_measured += " " + s.name;
      }
    }
    std::cout << t.target << ": " << seeds.size() << " seeds, " << bytes << " bytes, " << measured
              << " measured by the tool";
    if (!drawings_not_measured.empty())
      std::cout << "; drawings not measured:" << drawings_not_measured;
    std::cout << "\n";
    if (!WriteSeeds(root / t.target, seeds)) return 1;
  }
  const std::vector<Seed> load = LoadSeeds();
  std::cout << "load: " << load.size() << " seeds\n";
  if (!WriteSeeds(root / "load", load)) return 1;
  const std::vector<Seed> args = ArgsSeeds();
  std::cout << "args: " << args.size() << " seeds\n";
  if (!WriteSeeds(root / "args", args)) return 1;
  // All three text corpora are built before any of them is written.
  const struct {
    const char* target;
    std::vector<Seed> seeds;
  } kTexts[] = {
      {"exchange", ExchangeSeeds()}, {"manifest", ManifestSeeds()}, {"stream", StreamSeeds()}};
  for (const auto& t : kTexts) {
    std::cout << t.target << ": " << t.seeds.size() << " seeds\n";
    if (!WriteSeeds(root / t.target, t.seeds)) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace orvello::fuzz

int main(int argc, char** argv) {
  // Exactly one argument, the corpus root, is accepted; anything else prints the usage line and
  // exits with status 2.
  if (argc != 2) {
    std::cerr << "usage: orvello_fuzz_seeds <corpus directory>\n";
    return 2;
  }
  return orvello::fuzz::Run(argv[1]);
}
