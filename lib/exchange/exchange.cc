// The three forms of a profile: CSV, SVG and DXF, written and read.

#include "exchange/exchange.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace orvello::exchange {
namespace {

// Profiles are in cm and drawings in mm: ToSvg and ToDxf multiply every coordinate by this, and
// FromSvg and FromDxf divide by it.
constexpr double kMmPerCm = 10;
constexpr double kMarginMm = 10;   // paper around the drawing in the SVG
// Both writers extend the axis line this far above the highest point and below the lowest, so with
// the 10 mm margin the SVG axis runs from y = 5 to height - 5.
constexpr double kAxisOverMm = 5;  // the axis line's reach beyond the profile

// Returns `value` with nine significant digits, "-0" written "0".
std::string Number(double value) {
  // Negative zero compares equal to 0, so this assignment turns it into positive zero and snprintf
  // prints "0"; every other value passes unchanged.
  if (value == 0) value = 0;
  char buffer[32];
  // %g drops trailing zeros and uses exponent form for very large or small values: 12.3456789012
  // gives "12.3456789" and 0.00001 gives "1e-05". Neither form has a comma, so CSV cells never
  // need quoting.
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values. Every
// case-insensitive match in this file goes through here: format names, CSV names, SVG names and
// DXF layers.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns a view into the same buffer, valid only while `text`'s storage lives; an all-blank input
// gives an empty view.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Returns the number that `text` is exactly (surrounding blanks allowed), or
// nothing.
std::optional<double> ParseNumber(std::string_view text) {
  // std::from_chars accepts a leading minus but not a plus, so the plus is dropped first. Trailing
  // text ("3cm") fails, an empty string fails, and "inf" or "nan", which from_chars parses, are
  // refused by the isfinite test.
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Splits `text` into lines, without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
  // A final line end adds no empty line, because the loop stops once start reaches the end. Blank
  // lines inside the text are kept, so lines[n] is line n + 1 of the text, and FromCsv numbers its
  // errors that way. One trailing carriage return is removed per line.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The extent of both walls: heights and the largest radius, in cm.
struct Extent {
  double low = 0, high = 0, radius = 0;
};

// Heights start from the first point found in either wall, not from 0, so a profile lying wholly
// above 0 keeps its true range; the radius starts at 0. With both walls empty all three stay 0.
Extent ExtentOf(const VesselProfile& p) {
  Extent e;
  bool first = true;
  for (const auto* wall : {&p.inner, &p.outer}) {
    for (const ProfilePoint& q : *wall) {
      if (first) e.low = e.high = q.height_cm;
      first = false;
      e.low = std::min(e.low, q.height_cm);
      e.high = std::max(e.high, q.height_cm);
      e.radius = std::max(e.radius, q.radius_cm);
    }
  }
  return e;
}

// The height of the rim line: the interior's first point, else the
// exterior's.
double RimHeight(const VesselProfile& p) {
  if (!p.inner.empty()) return p.inner.front().height_cm;
  if (!p.outer.empty()) return p.outer.front().height_cm;
  return 0;
}

// Makes a wall run from its top down and the heights relative to the
// interior's floor (the exterior's foot without an interior).
Imported Finish(VesselProfile profile) {
  // A wall is reversed when its first point lies lower than its last, judged by those two ends
  // only, and radii become absolute, since drawings put the section left of the axis. The lowest
  // height of the base wall is then subtracted from both walls: interior heights 12, 3 and 0.5
  // become 11.5, 2.5 and 0, and an exterior foot at 0 becomes -0.5.
  Imported result;
  for (auto* wall : {&profile.inner, &profile.outer}) {
    if (wall->size() >= 2 && wall->front().height_cm < wall->back().height_cm) {
      std::reverse(wall->begin(), wall->end());
    }
    for (ProfilePoint& q : *wall) q.radius_cm = std::abs(q.radius_cm);
  }
  // One wall of two points is enough; the other may then have zero or one point.
  if (profile.inner.size() < 2 && profile.outer.size() < 2) {
    result.error = "no wall of two points or more";
    return result;
  }
  const std::vector<ProfilePoint>& base = profile.inner.size() >= 2 ? profile.inner : profile.outer;
  double floor = base.front().height_cm;
  for (const ProfilePoint& q : base) floor = std::min(floor, q.height_cm);
  if (floor != 0) {
    for (auto* wall : {&profile.inner, &profile.outer}) {
      for (ProfilePoint& q : *wall) q.height_cm -= floor;
    }
  }
  // No vessel reaches 100 m: a larger coordinate is a wrong unit or a
  // damaged file, and its volumes would overflow.
  constexpr double kLargestCm = 1e4;
  for (const auto* wall : {&profile.inner, &profile.outer}) {
    for (const ProfilePoint& q : *wall) {
      // Written as a negated <= so that NaN, for which every comparison is false, is refused too.
      // Heights are tested after the shift to the floor.
      if (!(std::abs(q.height_cm) <= kLargestCm && q.radius_cm <= kLargestCm)) {
        result.error = "a point lies 100 m or more from the axis or the floor: not a vessel";
        return result;
      }
    }
  }
  result.ok = true;
  result.profile = std::move(profile);
  return result;
}

Imported Failed(std::string error) {
  Imported result;
  result.error = std::move(error);
  return result;
}

// --- SVG reading -------------------------------------------------------

struct Element {
  std::string name;  // lower case
  // Keys keep their case ("viewBox") and are compared exactly; an attribute without a quoted value
  // gets an empty value.
  std::vector<std::pair<std::string, std::string>> attributes;

  // Returns the first attribute of that key, so a repeated attribute yields its first value.
  std::optional<std::string> Get(std::string_view key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return v;
    }
    return std::nullopt;
  }
};

// Returns the start tags of an XML text, comments and declarations skipped.
std::vector<Element> StartTags(std::string_view text) {
  // Text between tags is ignored, comments end at the first "-->", and declarations, processing
  // instructions and end tags are skipped to the next '>'. An unterminated comment ends the scan
  // with the tags found so far.
  std::vector<Element> tags;
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    if (text.substr(i, 4) == "<!--") {
      const size_t end = text.find("-->", i);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    if (i + 1 < text.size() && (text[i + 1] == '?' || text[i + 1] == '!' || text[i + 1] == '/')) {
      i = text.find('>', i);
      if (i == std::string_view::npos) break;
      continue;
    }
    ++i;
    Element e;
    // The name stops at a blank, '>' or '/', so "<polyline/>" gives "polyline"; the attribute loop
    // below skips the '/'.
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
           text[i] != '>' && text[i] != '/') {
      e.name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
    }
    while (i < text.size() && text[i] != '>') {
      if (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '/') {
        ++i;
        continue;
      }
      std::string key;
      while (i < text.size() && text[i] != '=' && text[i] != '>' &&
             !std::isspace(static_cast<unsigned char>(text[i]))) {
        key += text[i++];
      }
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      std::string value;
      if (i < text.size() && text[i] == '=') {
        ++i;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        // Only a quoted value is taken, ending at the next quote of the same kind, so a quote of
        // the other kind inside it is kept.
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
          const char quote = text[i++];
          const size_t end = text.find(quote, i);
          // An unterminated quote ends the scan, dropping the element being read and everything
          // after it.
          if (end == std::string_view::npos) return tags;
          value = std::string(text.substr(i, end - i));
          i = end + 1;
        }
      }
      e.attributes.emplace_back(std::move(key), std::move(value));
    }
    // i now sits at the '>' or the end, and the next search for '<' starts there.
    tags.push_back(std::move(e));
  }
  return tags;
}

// Reads the numbers of an SVG list ("1,2 3.5e1 -4-5") into *numbers.
// Returns false on a malformed number.
bool ParseNumberList(std::string_view text, std::vector<double>* numbers) {
  // Each token is cut by its shape before ParseNumber checks it: an optional sign, digits with at
  // most one dot, then an exponent. So "-4-5" gives -4 and -5, and "1.5.5" gives 1.5 and 0.5.
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++i;
      continue;
    }
    size_t j = i;
    if (text[j] == '+' || text[j] == '-') ++j;
    bool dot = false;
    while (j < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[j])) || (text[j] == '.' && !dot))) {
      dot = dot || text[j] == '.';
      ++j;
    }
    // An e is part of the number only when a digit follows it; otherwise it starts the next token,
    // which is empty and fails: "2e" makes the list fail.
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
      size_t k = j + 1;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
      if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
        j = k;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      }
    }
    const std::optional<double> value = ParseNumber(text.substr(i, j - i));
    if (!value) return false;
    numbers->push_back(*value);
    i = j;
  }
  return true;
}

// Returns the points of an SVG path's data (commands M, L, H, V, Z, absolute
// or relative), or nothing on another command or a malformed number.
std::optional<std::vector<std::pair<double, double>>> PathPoints(std::string_view d) {
  // Letters other than e and E set the command, and the numbers up to the next such letter are
  // consumed by it: a pair each for M and L, one value each for H and V, every move appending the
  // new current point. "M 10 20 l 5 0 v 3" gives (10,20), (15,20), (15,23). All subpaths join into
  // one list.
  std::vector<std::pair<double, double>> points;
  double x = 0, y = 0;
  size_t i = 0;
  char command = 0;
  while (i < d.size()) {
    if (std::isalpha(static_cast<unsigned char>(d[i])) && d[i] != 'e' && d[i] != 'E') {
      command = d[i++];
      // Z adds no point and does not return to the subpath's start. It clears the command, so
      // numbers right after it, like numbers before any command, reach the default case and fail.
      if (command == 'z' || command == 'Z') command = 0;
      continue;
    }
    size_t j = i;
    while (j < d.size() &&
           !(std::isalpha(static_cast<unsigned char>(d[j])) && d[j] != 'e' && d[j] != 'E')) {
      ++j;
    }
    std::vector<double> numbers;
    if (!ParseNumberList(d.substr(i, j - i), &numbers)) return std::nullopt;
    i = j;
    // Blanks and commas between two commands give no numbers.
    if (numbers.empty()) continue;
    size_t k = 0;
    while (k < numbers.size()) {
      // A lower-case command is relative: its values add to the current point, which is (0, 0)
      // before the first move.
      const bool relative = std::islower(static_cast<unsigned char>(command));
      switch (std::toupper(static_cast<unsigned char>(command))) {
        case 'M':
        case 'L':
          // An odd count leaves an x without its y, and the whole path fails.
          if (k + 1 >= numbers.size()) return std::nullopt;
          x = numbers[k] + (relative ? x : 0);
          y = numbers[k + 1] + (relative ? y : 0);
          k += 2;
          // Pairs after a moveto are linetos.
          if (command == 'M') command = 'L';
          if (command == 'm') command = 'l';
          break;
        case 'H':
          x = numbers[k++] + (relative ? x : 0);
          break;
        case 'V':
          y = numbers[k++] + (relative ? y : 0);
          break;
        default:
          return std::nullopt;
      }
      points.emplace_back(x, y);
    }
  }
  return points;
}

// Returns millimetres per unit of an SVG length's unit suffix, or nothing.
std::optional<double> MmPerUnit(std::string_view unit) {
  if (unit == "mm") return 1.0;
  if (unit == "cm") return 10.0;
  if (unit == "in") return 25.4;
  if (unit == "pt") return 25.4 / 72;
  if (unit == "px" || unit.empty()) return 25.4 / 96;
  return std::nullopt;
}

// Returns the mm per user unit of the root element.
double UserUnitMm(const Element& svg) {
  // The width's trailing letters are its unit and the rest its length: width "210mm" with a
  // viewBox 793.7 units wide gives 210 / 793.7, about 0.265 mm per unit. No unit, an unknown unit,
  // or a viewBox that is unreadable or not above 0 wide gives 1. ToSvg's output, whose viewBox
  // width equals its width in mm, also gives 1.
  const std::optional<std::string> width = svg.Get("width");
  const std::optional<std::string> view_box = svg.Get("viewBox");
  if (!width || !view_box) return 1;
  std::string_view w = Trim(*width);
  size_t split = w.size();
  while (split > 0 && std::isalpha(static_cast<unsigned char>(w[split - 1]))) --split;
  const std::optional<double> length = ParseNumber(w.substr(0, split));
  const std::optional<double> mm = MmPerUnit(w.substr(split));
  std::vector<double> box;
  if (!length || !mm || w.substr(split).empty() || !ParseNumberList(*view_box, &box) ||
      box.size() != 4 || !(box[2] > 0)) {
    return 1;
  }
  return *length * *mm / box[2];
}

// True when the id, class or inkscape:label, lower-cased, equals `name` or contains it as a
// space-separated word: class="wall Inner" names "inner". `name` must be lower case. Doubled
// spaces make empty words, which never match a non-empty name.
bool Names(const Element& e, std::string_view name) {
  for (const char* key : {"id", "class", "inkscape:label"}) {
    if (const std::optional<std::string> v = e.Get(key)) {
      const std::string lower = Lower(*v);
      if (lower == name) return true;
      // A class list.
      size_t start = 0;
      // Running while start <= size lets the last word, which ends at the string's end, be tested;
      // after it start passes the size and the loop ends.
      while (start <= lower.size()) {
        size_t end = lower.find(' ', start);
        if (end == std::string::npos) end = lower.size();
        if (std::string_view(lower).substr(start, end - start) == name) return true;
        start = end + 1;
      }
    }
  }
  return false;
}

// --- DXF reading -------------------------------------------------------

struct Group {
  int code;
  // A view into the text passed to Groups, valid only while that text lives.
  std::string_view value;
};

// ASCII DXF is a sequence of line pairs, a group code then its value. A final unpaired line is
// dropped. A code line that is not a whole integer after trimming makes the whole text fail.
std::optional<std::vector<Group>> Groups(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  std::vector<Group> groups;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string_view code_text = Trim(lines[i]);
    int code = 0;
    const auto [end, error] =
        std::from_chars(code_text.data(), code_text.data() + code_text.size(), code);
    if (error != std::errc() || end != code_text.data() + code_text.size()) return std::nullopt;
    groups.push_back({code, Trim(lines[i + 1])});
  }
  return groups;
}

}  // namespace

std::string_view FormatName(Format format) {
  switch (format) {
    case Format::kCsv:
      return "csv";
    case Format::kSvg:
      return "svg";
    case Format::kDxf:
      return "dxf";
  }
  // Reached only for a value outside the three enumerators.
  return "csv";
}

// The match is exact and case-sensitive, so callers lower-case first; *format is left unchanged on
// failure.
bool ParseFormat(std::string_view name, Format* format) {
  for (Format f : {Format::kCsv, Format::kSvg, Format::kDxf}) {
    if (name == FormatName(f)) {
      *format = f;
      return true;
    }
  }
  return false;
}

// The extension follows the last dot, provided that dot lies after the last slash or backslash:
// "dir.v/file" has none, "a.tar.CSV" is CSV, and a name ending in a dot fails.
bool FormatOfPath(std::string_view path, Format* format) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return false;
  }
  return ParseFormat(Lower(path.substr(dot + 1)), format);
}

// Names are trimmed and lower-cased, and repeats are dropped: " SVG , csv,svg" gives svg, csv. An
// empty list or a leading, doubled or trailing comma makes an empty name and fails. *formats is
// replaced only on success.
bool ParseFormatList(std::string_view list, std::vector<Format>* formats) {
  std::vector<Format> out;
  size_t start = 0;
  while (true) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    Format f;
    if (!ParseFormat(Lower(Trim(list.substr(start, end - start))), &f)) return false;
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    if (end == list.size()) break;
    start = end + 1;
  }
  *formats = std::move(out);
  return true;
}

// Points go out in the walls' stored order, so a profile from Finish is written rim to floor.
std::string ToCsv(const VesselProfile& profile) {
  std::string out = "part,height_cm,radius_cm\n";
  for (const auto& [name, wall] : {std::pair{"inner", &profile.inner}, {"outer", &profile.outer}}) {
    for (const ProfilePoint& q : *wall) {
      out += name;
      out += ',' + Number(q.height_cm) + ',' + Number(q.radius_cm) + '\n';
    }
  }
  return out;
}

std::string ToSvg(const VesselProfile& profile) {
  const Extent e = ExtentOf(profile);
  // The page holds only the left half: a margin on each side plus the largest radius. With radius
  // 8 cm and heights -1 to 12 cm the page is 100 by 150 mm, the axis is at x = 90, and the point
  // at height 12, radius 8 lands at (10, 10). The viewBox equals the page, so one user unit is one
  // mm.
  const double width = 2 * kMarginMm + e.radius * kMmPerCm;
  const double height = 2 * kMarginMm + (e.high - e.low) * kMmPerCm;
  const double axis = kMarginMm + e.radius * kMmPerCm;
  auto x = [&](double radius_cm) { return axis - radius_cm * kMmPerCm; };
  auto y = [&](double height_cm) { return kMarginMm + (e.high - height_cm) * kMmPerCm; };

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Number(width) +
         "mm\" height=\"" + Number(height) + "mm\" viewBox=\"0 0 " + Number(width) + ' ' +
         Number(height) + "\">\n";
  out +=
      "  <title>Vessel profile, true size, millimetres: section left of the axis, the rim "
      "line at the top</title>\n";
  out += "  <g fill=\"none\" stroke=\"black\" stroke-width=\"0.35\" stroke-linejoin=\"round\">\n";
  for (const auto& [name, wall] : {std::pair{"inner", &profile.inner}, {"outer", &profile.outer}}) {
    if (wall->empty()) continue;
    out += "    <polyline id=\"";
    out += name;
    out += "\" points=\"";
    for (size_t i = 0; i < wall->size(); ++i) {
      if (i > 0) out += ' ';
      out += Number(x((*wall)[i].radius_cm)) + ',' + Number(y((*wall)[i].height_cm));
    }
    out += "\"/>\n";
  }
  // The rim line runs at RimHeight from the larger of the two walls' first radii to the axis; an
  // empty profile gets it at height 0 on the axis.
  const double rim_h = RimHeight(profile);
  double rim_r = 0;
  if (!profile.inner.empty()) rim_r = profile.inner.front().radius_cm;
  if (!profile.outer.empty()) rim_r = std::max(rim_r, profile.outer.front().radius_cm);
  out += "    <line id=\"rim\" x1=\"" + Number(x(rim_r)) + "\" y1=\"" + Number(y(rim_h)) +
         "\" x2=\"" + Number(axis) + "\" y2=\"" + Number(y(rim_h)) + "\"/>\n";
  // FromSvg takes this line's first x as the axis and skips the rim line. Its heights come back
  // negated from page y and are moved to the floor by Finish.
  out += "    <line id=\"axis\" x1=\"" + Number(axis) + "\" y1=\"" +
         Number(kMarginMm - kAxisOverMm) + "\" x2=\"" + Number(axis) + "\" y2=\"" +
         Number(height - kMarginMm + kAxisOverMm) +
         "\" stroke-width=\"0.25\" stroke-dasharray=\"6 1.5 1 1.5\"/>\n";
  out += "  </g>\n</svg>\n";
  return out;
}

std::string ToDxf(const VesselProfile& profile) {
  const Extent e = ExtentOf(profile);
  std::string out;
  auto group = [&](int code, std::string_view value) {
    out += std::to_string(code) + '\n';
    out += value;
    out += '\n';
  };
  // A DXF point is three groups: x at `code`, y at code + 10 and z, always 0 here, at code + 20.
  // So 10 writes 10/20/30 and 11 writes 11/21/31.
  auto point = [&](int code, double x, double y) {
    group(code, Number(x));
    group(code + 10, Number(y));
    group(code + 20, "0.0");
  };
  // y is the height in mm with the inner floor at 0. The extents span from the bottom of the axis
  // line to its top, and from x = -largest radius to the axis.
  const double axis_top = e.high * kMmPerCm + kAxisOverMm;
  const double axis_bottom = e.low * kMmPerCm - kAxisOverMm;

  group(999,
        "Vessel profile in millimetres: x = -radius (axis on x = 0), y = height above "
        "the inner floor");
  group(0, "SECTION");
  group(2, "HEADER");
  group(9, "$ACADVER");
  group(1, "AC1009");
  // Not an AC1009 variable; readers that know it take millimetres, others
  // skip it.
  group(9, "$INSUNITS");
  // FromDxf maps this value to 1 mm per unit, so its own output reads back in millimetres.
  group(70, "4");
  group(9, "$EXTMIN");
  point(10, -e.radius * kMmPerCm, axis_bottom);
  group(9, "$EXTMAX");
  point(10, 0, axis_top);
  group(0, "ENDSEC");

  group(0, "SECTION");
  group(2, "TABLES");
  group(0, "TABLE");
  group(2, "LTYPE");
  group(70, "1");
  group(0, "LTYPE");
  group(2, "CONTINUOUS");
  group(70, "0");
  group(3, "Solid line");
  group(72, "65");
  group(73, "0");
  group(40, "0.0");
  group(0, "ENDTAB");
  group(0, "TABLE");
  group(2, "LAYER");
  // A table's 70 group is its entry count: five layers, one for each entry of the array below.
  group(70, "5");
  const std::pair<const char*, const char*> layers[] = {
      {"0", "7"}, {"INNER", "5"}, {"OUTER", "1"}, {"AXIS", "8"}, {"RIM", "3"}};
  for (const auto& [name, colour] : layers) {
    group(0, "LAYER");
    group(2, name);
    group(70, "0");
    group(62, colour);
    group(6, "CONTINUOUS");
  }
  group(0, "ENDTAB");
  group(0, "ENDSEC");

  group(0, "SECTION");
  group(2, "ENTITIES");
  for (const auto& [layer, wall] :
       {std::pair{"INNER", &profile.inner}, {"OUTER", &profile.outer}}) {
    if (wall->empty()) continue;
    group(0, "POLYLINE");
    group(8, layer);
    // 66 = 1 announces that VERTEX entities follow, up to SEQEND. The polyline's own point is
    // written at the origin, and FromDxf ignores it because it keeps only VERTEX points.
    group(66, "1");
    point(10, 0, 0);
    group(70, "0");
    for (const ProfilePoint& q : *wall) {
      group(0, "VERTEX");
      group(8, layer);
      point(10, -q.radius_cm * kMmPerCm, q.height_cm * kMmPerCm);
    }
    group(0, "SEQEND");
    group(8, layer);
  }
  // FromDxf takes the start x of the first LINE on layer AXIS, here 0, as the axis.
  group(0, "LINE");
  group(8, "AXIS");
  point(10, 0, axis_top);
  point(11, 0, axis_bottom);
  const double rim_h = RimHeight(profile) * kMmPerCm;
  double rim_r = 0;
  if (!profile.inner.empty()) rim_r = profile.inner.front().radius_cm;
  if (!profile.outer.empty()) rim_r = std::max(rim_r, profile.outer.front().radius_cm);
  group(0, "LINE");
  group(8, "RIM");
  point(10, -rim_r * kMmPerCm, rim_h);
  point(11, 0, rim_h);
  group(0, "ENDSEC");
  group(0, "EOF");
  return out;
}

std::string Export(const VesselProfile& profile, Format format) {
  switch (format) {
    case Format::kCsv:
      return ToCsv(profile);
    case Format::kSvg:
      return ToSvg(profile);
    case Format::kDxf:
      return ToDxf(profile);
  }
  // Reached only for a value outside the enumerators; it gives empty text.
  return {};
}

// Cells are split at every comma, with no quoting, and trimmed. Column names match in any case,
// and a repeated name takes its last column. Blank lines are skipped, and points are appended in
// file order; Finish then turns each wall rim to floor.
Imported FromCsv(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty()) return Failed("empty profile file");
  auto split = [](std::string_view line) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    while (true) {
      size_t end = line.find(',', start);
      if (end == std::string_view::npos) end = line.size();
      cells.push_back(Trim(line.substr(start, end - start)));
      if (end == line.size()) break;
      start = end + 1;
    }
    return cells;
  };
  std::string_view header = lines[0];
  // Skips a UTF-8 byte order mark, which would otherwise be glued to the first column's name.
  if (header.substr(0, 3) == "\xEF\xBB\xBF") header.remove_prefix(3);
  const std::vector<std::string_view> names = split(header);
  int part = -1, height = -1, radius = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = Lower(names[i]);
    if (name == "part") part = static_cast<int>(i);
    if (name == "height_cm") height = static_cast<int>(i);
    if (name == "radius_cm") radius = static_cast<int>(i);
  }
  if (part < 0 || height < 0 || radius < 0) {
    return Failed("the header lacks part, height_cm or radius_cm");
  }
  // One past the rightmost used column: header "radius_cm,part,height_cm" needs 3 fields, and
  // columns beyond it may be missing.
  const size_t needed = static_cast<size_t>(std::max({part, height, radius})) + 1;
  VesselProfile profile;
  for (size_t n = 1; n < lines.size(); ++n) {
    if (Trim(lines[n]).empty()) continue;
    const std::vector<std::string_view> cells = split(lines[n]);
    const std::string where = "line " + std::to_string(n + 1);
    if (cells.size() < needed) return Failed(where + ": too few fields");
    const std::string name = Lower(cells[part]);
    const std::optional<double> h = ParseNumber(cells[height]);
    const std::optional<double> r = ParseNumber(cells[radius]);
    if (!h || !r) return Failed(where + ": not a number");
    if (name == "inner") {
      profile.inner.push_back({*h, *r});
    } else if (name == "outer") {
      profile.outer.push_back({*h, *r});
    } else {
      return Failed(where + ": part is neither inner nor outer");
    }
  }
  return Finish(std::move(profile));
}

// The first <svg> gives the unit. Each polyline, polygon, path or line becomes points in user
// units and is sorted by name: the first axis element's first x is the axis, and the first inner
// and first outer elements are the walls, later ones of the same name being ignored. Unnamed lines
// and the rim are never walls.
Imported FromSvg(std::string_view text) {
  const std::vector<Element> tags = StartTags(text);
  const auto root =
      std::find_if(tags.begin(), tags.end(), [](const Element& e) { return e.name == "svg"; });
  if (root == tags.end()) return Failed("no <svg> element");
  const double unit = UserUnitMm(*root);

  std::optional<double> axis_x;
  std::vector<std::pair<double, double>> inner, outer;
  std::vector<std::vector<std::pair<double, double>>> unnamed;
  for (const Element& e : tags) {
    std::vector<std::pair<double, double>> points;
    if (e.name == "polyline" || e.name == "polygon") {
      std::vector<double> numbers;
      // A polygon's closing edge adds no point; an odd count leaves an x without its y and fails.
      if (!ParseNumberList(e.Get("points").value_or(""), &numbers) || numbers.size() % 2 != 0) {
        return Failed("malformed polyline points");
      }
      for (size_t i = 0; i + 1 < numbers.size(); i += 2)
        points.emplace_back(numbers[i], numbers[i + 1]);
    } else if (e.name == "path") {
      const auto path = PathPoints(e.Get("d").value_or(""));
      if (!path) return Failed("a path with curves or malformed data (only M, L, H, V, Z)");
      points = *path;
    } else if (e.name == "line") {
      // A missing coordinate counts as 0.
      const std::optional<double> x1 = ParseNumber(e.Get("x1").value_or("0"));
      const std::optional<double> y1 = ParseNumber(e.Get("y1").value_or("0"));
      const std::optional<double> x2 = ParseNumber(e.Get("x2").value_or("0"));
      const std::optional<double> y2 = ParseNumber(e.Get("y2").value_or("0"));
      if (!x1 || !y1 || !x2 || !y2) return Failed("malformed line");
      points = {{*x1, *y1}, {*x2, *y2}};
    } else {
      continue;
    }
    // The tests run axis, inner, outer in that order, so an element named both axis and inner is
    // the axis.
    if (Names(e, "axis")) {
      if (!points.empty() && !axis_x) axis_x = points.front().first;
    } else if (Names(e, "inner")) {
      if (inner.empty()) inner = points;
    } else if (Names(e, "outer")) {
      if (outer.empty()) outer = points;
    } else if (e.name != "line" && !Names(e, "rim")) {
      unnamed.push_back(points);
    }
  }
  // With neither wall named, exactly one unnamed shape is taken as the interior; none or several
  // fail.
  if (inner.empty() && outer.empty()) {
    if (unnamed.size() != 1) return Failed("no polyline or path named inner or outer");
    inner = unnamed.front();
  }
  const double axis = axis_x.value_or(0);
  VesselProfile profile;
  auto convert = [&](const std::vector<std::pair<double, double>>& points,
                     std::vector<ProfilePoint>* wall) {
    for (const auto& [px, py] : points) {
      // Page y runs down, so the height is -y, and the radius is the distance from the axis, both
      // in cm. With the axis at 90 and 1 mm per unit, the point (10, 10) gives height -1 and
      // radius 8 before Finish moves the floor to 0.
      wall->push_back({-py * unit / kMmPerCm, std::abs(px - axis) * unit / kMmPerCm});
    }
  };
  convert(inner, &profile.inner);
  convert(outer, &profile.outer);
  return Finish(std::move(profile));
}

// A code 0 group ends the entity being read, through end_entity, and starts the next, whose layer
// and points come from its 8, 10 and 20 groups. Coordinates are taken as mm and divided into cm.
// The axis and the unit are applied only after the whole text is read, since the AXIS line and the
// walls may come in either order.
Imported FromDxf(std::string_view text) {
  const std::optional<std::vector<Group>> groups = Groups(text);
  if (!groups) return Failed("not an ASCII DXF file");
  VesselProfile profile;
  std::optional<double> axis_x;
  // The entity being read.
  std::string type, layer;
  std::vector<ProfilePoint>* target = nullptr;  // the wall a POLYLINE's vertices go to
  bool in_polyline = false;
  std::vector<std::pair<double, double>> points;
  // A 10 (x) waits for the 20 (y) after it. Groups 11 and 21 are not read, so a LINE gives only
  // its start point.
  double x = 0;
  bool have_x = false;
  auto wall_of = [&](std::string_view name) -> std::vector<ProfilePoint>* {
    const std::string lower = Lower(name);
    if (lower == "inner") return &profile.inner;
    if (lower == "outer") return &profile.outer;
    return nullptr;
  };
  std::vector<ProfilePoint> polyline_points;
  bool units_next = false;
  double unit_mm = 1;  // $INSUNITS: inches, feet, mm, cm, m; mm when unset or other
  // An LWPOLYLINE holds all its points and fills its layer's wall only if that wall is still
  // empty. A VERTEX adds its first point to the open POLYLINE. A LINE on layer AXIS sets the axis
  // from its start x, once. Points are stored as (height, radius) = (y, x) / 10.
  auto end_entity = [&]() {
    if (type == "LWPOLYLINE") {
      std::vector<ProfilePoint>* wall = wall_of(layer);
      if (wall && wall->empty()) {
        for (const auto& [px, py] : points) wall->push_back({py / kMmPerCm, px / kMmPerCm});
      }
    } else if (type == "VERTEX" && in_polyline && !points.empty()) {
      polyline_points.push_back(
          {points.front().second / kMmPerCm, points.front().first / kMmPerCm});
    } else if (type == "LINE" && Lower(layer) == "axis" && !axis_x && !points.empty()) {
      axis_x = points.front().first;
    }
  };
  for (const Group& g : *groups) {
    if (g.code == 0) {
      end_entity();
      type = std::string(g.value);
      layer.clear();
      points.clear();
      have_x = false;
      // SEQEND closes the POLYLINE: its vertices become the wall chosen by its layer, only if that
      // wall is still empty, so the first polyline of a layer wins.
      if (type == "SEQEND" && in_polyline) {
        if (target && target->empty()) *target = polyline_points;
        in_polyline = false;
      }
      continue;
    }
    // A 9 names a header variable. The next 70 is read as the unit only after $INSUNITS, and any
    // other 9 cancels that wait.
    if (g.code == 9) {
      units_next = g.value == "$INSUNITS";
    } else if (g.code == 70 && units_next) {
      static const std::pair<std::string_view, double> kUnits[] = {
          {"1", 25.4}, {"2", 304.8}, {"4", 1}, {"5", 10}, {"6", 1000}};
      for (const auto& [code, mm] : kUnits) {
        if (g.value == code) unit_mm = mm;
      }
      units_next = false;
    } else if (g.code == 8) {
      layer = std::string(g.value);
      // The POLYLINE's layer picks the wall. On any other layer the target is null: vertices are
      // still gathered, but SEQEND drops them.
      if (type == "POLYLINE") {
        in_polyline = true;
        target = wall_of(layer);
        polyline_points.clear();
      }
    } else if (g.code == 10) {
      const std::optional<double> v = ParseNumber(g.value);
      if (!v) return Failed("malformed coordinate");
      x = *v;
      have_x = true;
    } else if (g.code == 20 && have_x) {
      const std::optional<double> v = ParseNumber(g.value);
      if (!v) return Failed("malformed coordinate");
      points.emplace_back(x, *v);
      have_x = false;
    }
  }
  // Ends an entity left open when no code 0 group follows it.
  end_entity();
  for (auto* wall : {&profile.inner, &profile.outer}) {
    for (ProfilePoint& q : *wall) {
      // Subtracts the axis, then scales from the file's unit to cm. With $INSUNITS in inches, a
      // vertex at x = -3 with the axis at 0 gives (-0.3 - 0) × 25.4 = -7.62, which Finish makes
      // 7.62 cm, and a height of 5 becomes 0.5 × 25.4 = 12.7 cm.
      q.radius_cm = (q.radius_cm - axis_x.value_or(0) / kMmPerCm) * unit_mm;
      q.height_cm *= unit_mm;
    }
  }
  // Tested before Finish, so a text with no wall layers gets this message rather than Finish's.
  if (profile.inner.empty() && profile.outer.empty()) {
    return Failed("no polyline on layer INNER or OUTER");
  }
  return Finish(std::move(profile));
}

Imported Import(std::string_view text, Format format) {
  switch (format) {
    case Format::kCsv:
      return FromCsv(text);
    case Format::kSvg:
      return FromSvg(text);
    case Format::kDxf:
      return FromDxf(text);
  }
  // Reached only for a value outside the three enumerators.
  return Failed("unknown format");
}

}  // namespace orvello::exchange
