/*
 * Turns front-end inputs and tool outputs into numbers and French texts without any widget. It
 * covers zoom and wheel arithmetic, parsing of typed scales and resolutions, the paths of the tool
 * programs, the messages for failed runs, and the resolution that an image file records in its
 * header. ReadProfile reads the first drawing of the batch's results.json into a ProfileMeasure,
 * and HeadlineOf picks the value that heads it. HeadlineText, ProfileText, AlertText and RowState
 * put that measure into words, and SetProfile copies it into a SessionRow, which must already hold
 * the tool's capacity for its out-of-range mark. SessionCsv writes the rows as plain or
 * French-spreadsheet CSV, and OneRowManifest writes the batch's input for a single drawing.
 */
#include "Calc.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>

#include "common/category.h"
#include "common/columns.h"
#include "common/csv.h"
#include "common/warnings.h"

namespace orvello {
namespace {

// Returns the results key `key` as Qt's JSON classes take it.
QString Key(std::string_view key) {
  // The length is passed explicitly because a string_view need not end with a null byte; each byte
  // of the key becomes one Latin-1 character.
  return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

}  // namespace

int ZoomLength(int length, int position) {
  // Dividing by 100.0 keeps the factor fractional. For example, length 101 at position 50 gives
  // 50.5, which rounds to 50.
  const double factor = position / 100.0;
  // nearbyint rounds in the default mode, to nearest with ties to even.
  return static_cast<int>(std::nearbyint(length * factor));
}

QSize ZoomSize(QSize size, int position) {
  return QSize(ZoomLength(size.width(), position), ZoomLength(size.height(), position));
}

// Does not call ZoomLength, whose position is whole, but rounds each side the same way. For
// example, 333 x 200 at 33.3 gives 110.889 and 66.6, so 111 x 67.
QSize ZoomSize(QSize size, double percent) {
  const double factor = percent / 100.0;
  return QSize(static_cast<int>(std::nearbyint(size.width() * factor)),
               static_cast<int>(std::nearbyint(size.height() * factor)));
}

double FitZoom(QSize image, QSize area) {
  // QSize::isEmpty is true when either side is zero or below, so the divisions below never divide
  // by zero.
  if (image.isEmpty() || area.isEmpty()) return 100;
  // The smaller ratio makes both sides fit. For example, a 2000 x 1000 image in an 800 x 600 area
  // gives min(0.4, 0.6), so 40.
  return 100.0 * std::min(static_cast<double>(area.width()) / image.width(),
                          static_cast<double>(area.height()) / image.height());
}

QString ZoomLabel(int position) { return QStringLiteral("Zoom : %1 %").arg(position); }

// Only the width is tested, so a size 10 pixels wide is not painted whatever its height.
bool Paints(QSize drawn) { return drawn.width() > 10; }

// When the zoomed image is too narrow to paint, the box keeps its previous size instead of
// shrinking to it.
QSize PaintBoxSize(QSize current, QSize drawn) { return Paints(drawn) ? drawn : current; }

// The C locale fixes "." as the separator and leaves out grouping whatever the user's locale, so
// the tools always read the same text.
QString ScaleText(double scale) { return QLocale::c().toString(scale, 'g', 15); }

std::optional<double> ParseScale(const QString& text) {
  // Trims by code rather than with QString::trimmed, so control characters go too, while a
  // non-breaking space (160) stays and makes the text refused.
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= 32) ++begin;
  while (end > begin && text[end - 1].unicode() <= 32) --end;
  QString number = text.mid(begin, end - begin);
  // Done before matching, so "0,5" reads as 0.5. A text such as "1.000,5" becomes "1.000.5" and
  // fails the pattern's one-separator rule.
  number.replace(QLatin1Char(','), QLatin1Char('.'));

  // Anchored with \A and \z, so the whole text must match. It is static, so it is compiled once.
  // "-.5e3" matches, while "." alone does not, since a digit is required.
  static const QRegularExpression kNumber(
      QStringLiteral(R"(\A[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\z)"));
  // Captures the two unsigned numbers of a ratio in groups 1 and 2. Only spaces are allowed around
  // ":" or "/", not tabs.
  static const QRegularExpression kRatio(
      QStringLiteral(R"(\A((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?) *[:/] *)"
                     R"(((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)\z)"));
  double value = 0;
  // The plain number is tried first, so "1e3" is a number, and only a text it refuses, such as
  // "1:3", reaches the ratio branch.
  if (kNumber.match(number).hasMatch()) {
    bool ok = false;
    value = QLocale::c().toDouble(number, &ok);
    // A text that matches but that the C locale cannot convert is refused. An infinite value is
    // caught after both branches.
    if (!ok) return std::nullopt;
  } else if (const QRegularExpressionMatch ratio = kRatio.match(number); ratio.hasMatch()) {
    bool drawn_ok = false;
    bool real_ok = false;
    const double drawn = QLocale::c().toDouble(ratio.captured(1), &drawn_ok);
    const double real = QLocale::c().toDouble(ratio.captured(2), &real_ok);
    // A zero second number would divide by zero, so "1:0" is refused.
    if (!drawn_ok || !real_ok || real == 0) return std::nullopt;
    // For example, "2 / 5" gives 0.4, and "1:3" gives 0.333…
    value = drawn / real;
  } else {
    return std::nullopt;
  }
  // Catches a ratio whose quotient overflows, such as "1e300:1e-300", as well as any non-finite
  // plain number.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

int ResolutionValue(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  // A text that is not a whole number counts as the minimum before clamping. For example, "abc"
  // gives 100, "50" gives 100 and "20000" gives 10000.
  return std::clamp(ok ? value : kResolutionMin, kResolutionMin, kResolutionMax);
}

QString ToolProgram(const QString& program_dir, int categorie) {
  // FindCategory gives a null pointer for an unknown category, which selects the fallback on the
  // next line.
  const orvello::CategoryInfo* category = orvello::FindCategory(categorie);
  // An unknown category runs the median-line tool, as the dialog's default.
  const std::string_view name = (category ? *category : orvello::GetCategory(2)).program;
  // The name is appended directly, so `program_dir` must already end with "/".
  QString program =
      program_dir + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
#ifdef Q_OS_WIN
  // Only Windows programs carry the .exe suffix.
  program += QStringLiteral(".exe");
#endif
  return program;
}

QString BatchProgram(const QString& program_dir) {
  // Built like ToolProgram's path: directory plus name, with .exe on Windows.
  QString program = program_dir + QStringLiteral("orvello-batch");
#ifdef Q_OS_WIN
  program += QStringLiteral(".exe");
#endif
  return program;
}

int WheelStep(int position, int step, int minimum, int maximum) {
  // For example, position 95 with step 10 within 0 and 100 gives 100.
  return std::clamp(position + step, minimum, maximum);
}

QString LastLine(const QByteArray& output) {
  // Each piece of a CR LF output keeps its "\r", which trimmed() removes below.
  const QList<QByteArray> lines = output.split('\n');
  // Walks from the last piece, so trailing blank lines are skipped. For example, "done\nresult
  // 3\n\n" gives "result 3".
  for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
    const QByteArray trimmed = line->trimmed();
    if (!trimmed.isEmpty()) return QString::fromUtf8(trimmed);
  }
  return QString();
}

QString SignalName(int number) {
  static const struct {
    int number;
    const char* name;
  } kSignals[] = {
      {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},   {SIGHUP, "SIGHUP"},
      {SIGILL, "SIGILL"},   {SIGINT, "SIGINT"},   {SIGKILL, "SIGKILL"}, {SIGPIPE, "SIGPIPE"},
      {SIGQUIT, "SIGQUIT"}, {SIGSEGV, "SIGSEGV"}, {SIGTERM, "SIGTERM"}, {SIGTRAP, "SIGTRAP"},
  };
  // A linear search over the platform's <csignal> values; any number outside the table gives an
  // empty text.
  for (const auto& known : kSignals) {
    if (known.number == number) return QString::fromLatin1(known.name);
  }
  return QString();
}

QString RunFailure(const QString& program, const ToolRun& run) {
  // The order of the tests matters. A start failure comes first, and cancellation is tested before
  // the crash, so a cancelled run that also ended abnormally gives no message.
  if (!run.started) return QStringLiteral("Impossible de lancer ") + program;
  if (run.cancelled) return QString();
  if (run.crashed) {
    QString signal;
    // The signal part is added only for a positive status. For example, 11 with name "SIGSEGV"
    // gives " (signal 11, SIGSEGV)", an unnamed 99 gives " (signal 99)", and 0 gives nothing.
    if (run.exit_status > 0) {
      const QString name = SignalName(run.exit_status);
      signal = QStringLiteral(" (signal %1%2)")
                   .arg(run.exit_status)
                   .arg(name.isEmpty() ? QString() : QStringLiteral(", ") + name);
    }
    return QStringLiteral("Erreur ! le programme de mesure s'est arrêté anormalement%1 : %2")
        .arg(signal, program);
  }
  // Status 0 is success even when the tool printed something.
  if (run.exit_status == 0) return QString();
  const QString last = LastLine(run.output);
  // The tool's own last line, often its error, becomes the whole message.
  if (!last.isEmpty()) return last;
  return program + QStringLiteral(" s'est terminé avec le code %1").arg(run.exit_status);
}

QString OpenFailure(const QString& path, const QString& cause) {
  // The two-argument arg() fills %1 and %2 in one pass, so a "%1" or "%2" inside the path is not
  // replaced by the cause.
  return QStringLiteral("Impossible d'ouvrir le fichier \"%1\". %2").arg(path, cause);
}

QString DecodeFailure(const QString& path, const QString& cause) {
  return QStringLiteral("Impossible de lire l'image \"%1\". %2").arg(path, cause);
}

QString EmptyResults(const QString& path) {
  return QStringLiteral("Erreur ! Le fichier de résultats \"%1\" est vide.").arg(path);
}

namespace {

// Reads little- or big-endian unsigned integers inside a byte view; a read
// outside it gives nullopt.
class Bytes {
 public:
  Bytes(QByteArrayView bytes, bool big_endian) : bytes_(bytes), big_(big_endian) {}

  std::optional<uint32_t> U8(qsizetype at) const { return Read(at, 1); }
  std::optional<uint32_t> U16(qsizetype at) const { return Read(at, 2); }
  std::optional<uint32_t> U32(qsizetype at) const { return Read(at, 4); }

 private:
  std::optional<uint32_t> Read(qsizetype at, int size) const {
    // Written as `at > size - size` rather than `at + size > size`, so a large offset cannot
    // overflow. A view shorter than the read makes the right side negative, which refuses every
    // offset; for example, U32(0) on 3 bytes gives nullopt.
    if (at < 0 || at > bytes_.size() - size) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      // Big-endian takes the bytes from the first, little-endian from the last. For example, bytes
      // 01 02 give 258 big-endian and 513 little-endian.
      const uint32_t byte = static_cast<uint8_t>(bytes_[at + (big_ ? i : size - 1 - i)]);
      value = value << 8 | byte;
    }
    return value;
  }

  // A view only, so the bytes it reads must outlive the Bytes object.
  QByteArrayView bytes_;
  bool big_;
};

std::optional<int> Dpi(double dots_per_unit, double units_per_inch) {
  const double dpi = dots_per_unit * units_per_inch;
  // Refuses zero, negative, NaN, infinite and implausibly large values.
  if (!std::isfinite(dpi) || dpi < 1 || dpi > 1e6) return std::nullopt;
  // Rounds halves away from zero. For example, a PNG's 11811 dots per metre times 0.0254 is
  // 299.9994, which gives 300.
  return static_cast<int>(std::lround(dpi));
}

constexpr double kInchesPerMetre = 0.0254;
constexpr double kCentimetresPerInch = 2.54;

std::optional<int> PngResolution(QByteArrayView bytes) {
  const Bytes b(bytes, true);
  // Chunks start after the 8-byte signature. The loop bound keeps the 4-byte type read at at + 4
  // inside the view.
  for (qsizetype at = 8; at + 8 <= bytes.size();) {
    const std::optional<uint32_t> length = b.U32(at);
    if (!length) return std::nullopt;
    const QByteArrayView type = bytes.sliced(at + 4, 4);
    // The search stops at the image data or the end chunk, so a pHYs placed after them is not
    // found.
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (type == "pHYs") {
      const auto x = b.U32(at + 8);
      // The unit byte sits after the 8-byte chunk header and the two 4-byte densities. Only unit
      // 1, the metre, gives a resolution, and only the horizontal density is used.
      const auto unit = b.U8(at + 16);
      if (!x || !unit || *unit != 1) return std::nullopt;
      return Dpi(*x, kInchesPerMetre);
    }
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 plus the
    // data length.
    at += 12 + static_cast<qsizetype>(*length);
  }
  return std::nullopt;
}

std::optional<int> JpegResolution(QByteArrayView bytes) {
  const Bytes b(bytes, true);
  // The segments before the image data, looking for the JFIF one.
  for (qsizetype at = 2;;) {
    const auto marker = b.U16(at);
    const auto length = b.U16(at + 2);
    // A word without the 0xFF marker byte, or the start-of-scan marker after which the compressed
    // image follows, ends the search.
    if (!marker || !length || (*marker & 0xFF00) != 0xFF00 || *marker == 0xFFDA) {
      return std::nullopt;
    }
    // An APP0 segment long enough for the density fields, whose identifier "JFIF" plus its null
    // byte is checked for bounds before slicing.
    if (*marker == 0xFFE0 && *length >= 16 && at + 9 <= bytes.size() &&
        bytes.sliced(at + 4, 5) == QByteArrayView("JFIF\0", 5)) {
      // After the identifier come a 2-byte version, then the unit byte at offset 11 and the
      // horizontal density at 12.
      const auto unit = b.U8(at + 11);
      const auto x = b.U16(at + 12);
      if (!unit || !x) return std::nullopt;
      // Unit 1 counts dots per inch and unit 2 dots per centimetre; any other unit, 0 included,
      // records only an aspect ratio. For example, 118 per centimetre gives 299.72, so 300.
      if (*unit == 1) return Dpi(*x, 1);
      if (*unit == 2) return Dpi(*x, kCentimetresPerInch);
      return std::nullopt;
    }
    at += 2 + static_cast<qsizetype>(*length);
  }
}

std::optional<int> TiffResolution(QByteArrayView bytes) {
  // "MM" means big-endian; anything else, in practice "II", reads little-endian.
  const Bytes b(bytes, bytes.startsWith("MM"));
  // The offset of the first image directory, the only one read.
  const auto ifd = b.U32(4);
  if (!ifd) return std::nullopt;
  const auto entries = b.U16(*ifd);
  if (!entries) return std::nullopt;
  std::optional<double> x;
  uint32_t unit = 2;  // inches when the file does not say
  for (uint32_t i = 0; i < *entries; ++i) {
    // Each entry is 12 bytes, after the directory's 2-byte count.
    const qsizetype entry = *ifd + 2 + 12 * static_cast<qsizetype>(i);
    const auto tag = b.U16(entry);
    const auto type = b.U16(entry + 2);
    if (!tag || !type) return std::nullopt;
    if (*tag == 282 && *type == 5) {  // XResolution, a RATIONAL at an offset
      // A RATIONAL does not fit in the 4-byte value field, so that field holds its offset.
      const auto at = b.U32(entry + 8);
      if (!at) return std::nullopt;
      const auto numerator = b.U32(*at);
      const auto denominator = b.U32(*at + 4);
      // A zero denominator is refused rather than divided by.
      if (!numerator || !denominator || *denominator == 0) return std::nullopt;
      x = static_cast<double>(*numerator) / *denominator;
    } else if (*tag == 296 && *type == 3) {  // ResolutionUnit, a SHORT in place
      // The SHORT sits in the first two bytes of the value field in both byte orders, so reading 2
      // bytes at entry + 8 is right for either.
      const auto value = b.U16(entry + 8);
      if (!value) return std::nullopt;
      unit = *value;
    }
  }
  if (!x) return std::nullopt;
  // Unit 2 is inches and unit 3 centimetres. Unit 1, no absolute unit, gives nullopt. For example,
  // 300/1 with unit 2 gives 300.
  if (unit == 2) return Dpi(*x, 1);
  if (unit == 3) return Dpi(*x, kCentimetresPerInch);
  return std::nullopt;
}

std::optional<int> BmpResolution(QByteArrayView bytes) {
  // BMP fields are little-endian.
  const Bytes b(bytes, false);
  const auto header = b.U32(14);
  // The size of the header after the 14-byte file header; at least 40 bytes means the horizontal
  // resolution field at offset 38 exists.
  if (!header || *header < 40) return std::nullopt;
  const auto x = b.U32(38);
  // Zero means the file records no resolution.
  if (!x || *x == 0) return std::nullopt;
  return Dpi(*x, kInchesPerMetre);
}

}  // namespace

std::optional<int> RecordedResolution(QByteArrayView bytes) {
  // Dispatches on each format's leading signature. The lengths are given explicitly because the
  // signatures contain null bytes.
  if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) return PngResolution(bytes);
  if (bytes.startsWith(QByteArrayView("\xff\xd8", 2))) return JpegResolution(bytes);
  if (bytes.startsWith(QByteArrayView("II*\0", 4)) ||
      bytes.startsWith(QByteArrayView("MM\0*", 4))) {
    return TiffResolution(bytes);
  }
  if (bytes.startsWith(QByteArrayView("BM", 2))) return BmpResolution(bytes);
  return std::nullopt;
}

std::optional<int> FileResolution(const QString& path) {
  const QFileInfo info(path);
  // Rejects directories and missing paths; an empty file is refused before mapping, since there
  // would be nothing to map.
  if (!info.isFile() || info.size() == 0) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Mapped, so that a TIFF directory at the end of a large scan is read
  // without reading the pixels.
  const uchar* data = file.map(0, file.size());
  // Mapping can fail even for an opened file, which gives nullopt rather than reading the file
  // another way.
  if (data == nullptr) return std::nullopt;
  const std::optional<int> dpi =
      RecordedResolution(QByteArrayView(reinterpret_cast<const char*>(data), file.size()));
  // The view points into the mapping, so the result is computed before unmapping.
  file.unmap(const_cast<uchar*>(data));
  return dpi;
}

QString ResolutionMismatch(int recorded, int typed) {
  return QStringLiteral("Le fichier indique %1 ppp ; vous avez saisi %2 ppp.")
      .arg(recorded)
      .arg(typed);
}

// Only "." is changed. For example, "48.5971" gives "48,5971", and "1e-05" stays as it is.
QString FrenchNumber(const QString& c_number) {
  QString text = c_number;
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text;
}

QString VolumeText(const QString& results) {
  // \S+ takes any non-blank text, not only a number. \r? accepts a CR LF line end, and the line
  // must end right after " cL". For example, "Volume : 48.5971 cL\r\n…" gives "48.5971".
  static const QRegularExpression kVolume(QStringLiteral(R"(\AVolume : (\S+) cL\r?(?:\n|\z))"));
  const QRegularExpressionMatch match = kVolume.match(results);
  return match.hasMatch() ? match.captured(1) : QString();
}

namespace {

std::optional<double> Number(const QJsonValue& value) {
  // Only a JSON number counts. A string "48.6", null or a missing key (undefined) give nullopt.
  if (!value.isDouble()) return std::nullopt;
  return value.toDouble();
}

QString Text(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  // A number becomes text with the C locale and 6 significant digits, so 0.82 gives "0.82".
  // Booleans, null, arrays and objects give an empty text.
  if (value.isDouble()) return QLocale::c().toString(value.toDouble(), 'g', 6);
  return QString();
}

// Returns `code` ("thin-wall", "rim_not_found") as words ("thin wall").
QString Words(QString code) {
  code.replace(QLatin1Char('_'), QLatin1Char(' '));
  code.replace(QLatin1Char('-'), QLatin1Char(' '));
  return code;
}

QString StatusWords(const QString& status) {
  static const struct {
    const char* status;
    const char* words;
  } kStatuses[] = {
      {"measured", "mesuré"},  {"refused", "refusé"}, {"ok", "mesuré"},
      {"check", "à vérifier"}, {"failed", "échec"},   {"error", "échec"},
  };
  for (const auto& known : kStatuses) {
    // Case-insensitive, so "OK" and "ok" both give "mesuré"; a status not listed falls back to
    // Words.
    if (status.compare(QLatin1String(known.status), Qt::CaseInsensitive) == 0) {
      return QString::fromUtf8(known.words);
    }
  }
  return Words(status);
}

QString Centilitres(double value) {
  // French decimal comma, one decimal and the locale's thousands separator. For example, 48.5971
  // gives "48,6 cL".
  return QLocale(QLocale::French, QLocale::France).toString(value, 'f', 1) + QStringLiteral(" cL");
}

QString Centimetres(double value) {
  // Two decimals. For example, 12.5 gives "12,50 cm".
  return QLocale(QLocale::French, QLocale::France).toString(value, 'f', 2) + QStringLiteral(" cm");
}

// The profile's dimensions, by key.
constexpr struct {
  std::string_view key;
  // The ProfileMeasure field that the key's value fills, so ReadDimensions sets all six in one
  // loop and a new dimension needs only a new row.
  std::optional<double> ProfileMeasure::*member;
} kDimensions[] = {
    {kKeyRefinedLiquidHeightCm, &ProfileMeasure::liquid_height_cm},
    {kKeyRefinedTotalHeightCm, &ProfileMeasure::total_height_cm},
    {kKeyRefinedOpeningCm, &ProfileMeasure::opening_cm},
    {kKeyRefinedRimCm, &ProfileMeasure::rim_cm},
    {kKeyRefinedMaxDiameterCm, &ProfileMeasure::max_diameter_cm},
    {kKeyRefinedBaseCm, &ProfileMeasure::base_cm},
};

void ReadDimensions(const QJsonObject& drawing, ProfileMeasure* measure) {
  for (const auto& dimension : kDimensions) {
    // Every field is assigned, so a missing or non-numeric key leaves it nullopt.
    measure->*dimension.member = Number(drawing.value(Key(dimension.key)));
  }
}

QList<std::pair<int, double>> FillLevels(const QJsonObject& drawing) {
  // The percentage has 1 to 3 digits, so toInt below cannot overflow.
  static const QRegularExpression kFill(QStringLiteral(R"(\Arefined_fill_([0-9]{1,3})_cl\z)"));
  QList<std::pair<int, double>> levels;
  for (auto it = drawing.begin(); it != drawing.end(); ++it) {
    const QRegularExpressionMatch match = kFill.match(it.key());
    const std::optional<double> capacity = Number(it.value());
    // A key that matches but holds no number is skipped.
    if (match.hasMatch() && capacity) levels.append({match.captured(1).toInt(), *capacity});
  }
  // Sorted with the highest percentage first. For example, keys refined_fill_50_cl and
  // refined_fill_100_cl give (100, …) then (50, …).
  std::sort(levels.begin(), levels.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  return levels;
}

// The side from `side` and its source; a batch that writes no side says
// which it measured in `mirror` (true: the right), for categories 1 and 2.
void ReadSide(const QJsonObject& drawing, ProfileMeasure* measure) {
  const QJsonValue side = drawing.value(Key(kKeySide));
  // A string side wins, and only then are its source and evidence read.
  if (side.isString()) {
    measure->side = side.toString();
    measure->side_source = Text(drawing.value(Key(kKeySideSource)));
    measure->side_evidence = Text(drawing.value(Key(kKeySideEvidence)));
    return;
  }
  const QJsonValue mirror = drawing.value(QStringLiteral("mirror"));
  // Needs `category` already set, which ReadProfile does before calling this. Only a boolean
  // mirror counts, not a number.
  if (mirror.isBool() && (measure->category == 1 || measure->category == 2)) {
    measure->side = mirror.toBool() ? QStringLiteral("right") : QStringLiteral("left");
  }
}

// Returns the dimension lines of a measured profile: heights, then
// diameters, each only with what was measured.
QStringList DimensionLines(const ProfileMeasure& measure) {
  // A group with no measured part gives no line at all, not a bare title.
  const auto join = [](const QString& title, const QStringList& parts) {
    return parts.isEmpty() ? QStringList() : QStringList{title + parts.join(QStringLiteral(", "))};
  };
  const auto part = [](const char* name, std::optional<double> value) {
    return value ? QStringList{QString::fromUtf8(name) + Centimetres(*value)} : QStringList();
  };
  // For example, with only the opening 8.2 and the base 5 measured, this gives the single line
  // "Diamètres : ouverture 8,20 cm, fond 5,00 cm".
  return join(QStringLiteral("Hauteurs : "), part("liquide ", measure.liquid_height_cm) +
                                                 part("totale ", measure.total_height_cm)) +
         join(QStringLiteral("Diamètres : "),
              part("ouverture ", measure.opening_cm) + part("lèvre ", measure.rim_cm) +
                  part("maximal ", measure.max_diameter_cm) + part("fond ", measure.base_cm));
}

// Returns the line of the capacities at the fill levels, or nothing.
QStringList FillLine(const ProfileMeasure& measure) {
  QStringList parts;
  // Follows the order of fill_cl, highest percentage first. For example, (100, 52.3) and (50,
  // 24.1) give "Rempli à 100 % : 52,3 cL ; à 50 % : 24,1 cL".
  for (const auto& [percent, capacity] : measure.fill_cl) {
    parts << QStringLiteral("%1 % : %2").arg(QString::number(percent), Centilitres(capacity));
  }
  if (parts.isEmpty()) return {};
  return {QStringLiteral("Rempli à ") + parts.join(QStringLiteral(" ; à "))};
}

QString WithRange(double value, std::optional<double> low, std::optional<double> high) {
  QString text = Centilitres(value);
  // The range is shown only when both bounds are known; a single bound is dropped.
  if (low && high) {
    text += QStringLiteral(" (de %1 à %2)").arg(Centilitres(*low), Centilitres(*high));
  }
  return text;
}

bool IsRefused(const ProfileMeasure& measure) {
  return measure.status.compare(QLatin1String("refused"), Qt::CaseInsensitive) == 0;
}

bool IsCheck(const ProfileMeasure& measure) {
  // Either the confidence or the status may say "check", in any case.
  return measure.confidence.compare(QLatin1String("check"), Qt::CaseInsensitive) == 0 ||
         measure.status.compare(QLatin1String("check"), Qt::CaseInsensitive) == 0;
}

bool IsConfident(const ProfileMeasure& measure) {
  // Only the word "ok" counts, so a numeric confidence such as "0.9" is never confident here.
  return !IsRefused(measure) &&
         measure.confidence.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0;
}

// Returns a number written with "." by a tool, or nullopt.
std::optional<double> CNumber(const QString& text) {
  bool ok = false;
  // The C locale refuses a comma, so "48,6" gives nullopt.
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The warning of a given side that the drawing contradicts.
const QString kSideContradicts = Key(kWarnSideContradicts);

// Returns the warnings of `measure` in French words, leaving out `left_out`.
QStringList WarningList(const ProfileMeasure& measure, const QString& left_out = {}) {
  QStringList words;
  for (const QString& warning : measure.warnings) {
    // The comparison with `left_out` is exact and case-sensitive.
    if (warning != left_out) words << WarningWords(warning);
  }
  return words;
}

QString CText(std::optional<double> value) {
  // 6 significant digits with "."; for example, 1234.567 gives "1234.57".
  return value ? QLocale::c().toString(*value, 'g', 6) : QString();
}

}  // namespace

QString ConfidenceWords(const QString& confidence) {
  bool is_number = false;
  const double fraction = QLocale::c().toDouble(confidence, &is_number);
  // A fraction from 0 to 1 is shown as a whole percentage, so "0.5" gives "50 %" and "1" gives
  // "100 %". "1.5" is out of range and falls through to the word lookups.
  if (is_number && fraction >= 0 && fraction <= 1) {
    return QStringLiteral("%1 %").arg(std::lround(fraction * 100));
  }
  static const struct {
    const char* word;
    const char* words;
  } kWords[] = {
      {"ok", "bonne"},       {"check", "à vérifier"}, {"high", "élevée"},
      {"medium", "moyenne"}, {"low", "faible"},
  };
  for (const auto& known : kWords) {
    if (confidence.compare(QLatin1String(known.word), Qt::CaseInsensitive) == 0) {
      return QString::fromUtf8(known.words);
    }
  }
  return Words(confidence);
}

std::optional<ProfileMeasure> ReadProfile(const QByteArray& json) {
  // Invalid JSON or a non-object document gives an empty object, so the drawings array is empty
  // and the function returns nullopt.
  const QJsonDocument document = QJsonDocument::fromJson(json);
  const QJsonArray drawings = document.object().value(QStringLiteral("drawings")).toArray();
  if (drawings.isEmpty()) return std::nullopt;
  const QJsonObject drawing = drawings.first().toObject();
  // Without refined_status, the profile measurement is taken as not run.
  if (!drawing.contains(Key(kKeyRefinedStatus))) return std::nullopt;
  ProfileMeasure measure;
  // The category measured: found (category_found) or as the row gave it.
  const QJsonValue found = drawing.value(Key(kKeyCategoryFound));
  // category_found is used only when it is a number; otherwise the row's "category" is read, and a
  // missing value gives 0.
  measure.category = (found.isDouble() ? found : drawing.value(QStringLiteral("category"))).toInt();
  measure.status = Text(drawing.value(Key(kKeyRefinedStatus)));
  measure.capacity_cl = Number(drawing.value(Key(kKeyRefinedCapacityCl)));
  measure.low_cl = Number(drawing.value(Key(kKeyRefinedCapacityLowCl)));
  measure.high_cl = Number(drawing.value(Key(kKeyRefinedCapacityHighCl)));
  measure.confidence = Text(drawing.value(Key(kKeyConfidence)));
  const QJsonValue warnings = drawing.value(Key(kKeyWarnings));
  // The warnings may come as an array, whose number items become text through Text, or as one text
  // separated by ";". For example, "thin-wall; open-outline" gives two trimmed codes.
  if (warnings.isArray()) {
    for (const QJsonValue& warning : warnings.toArray()) {
      if (const QString text = Text(warning); !text.isEmpty()) measure.warnings << text;
    }
  } else if (const QString text = Text(warnings); !text.isEmpty()) {
    for (const QString& code : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      measure.warnings << code.trimmed();
    }
  }
  measure.overlay_image = Text(drawing.value(Key(kKeyOverlayImage)));
  measure.refusal = Text(drawing.value(Key(kKeyRefinedRefusal)));
  measure.solid_cl = Number(drawing.value(Key(kKeyRefinedSolidCl)));
  measure.solid_low_cl = Number(drawing.value(Key(kKeyRefinedSolidLowCl)));
  measure.solid_high_cl = Number(drawing.value(Key(kKeyRefinedSolidHighCl)));
  // ReadSide comes after the category is set, since it tests the category.
  ReadDimensions(drawing, &measure);
  measure.fill_cl = FillLevels(drawing);
  ReadSide(drawing, &measure);
  return measure;
}

QString ProfileText(const std::optional<ProfileMeasure>& measure) {
  if (!measure) return QStringLiteral("Mesure du profil indisponible.");
  QStringList lines;
  QString state = QStringLiteral("État : ") + StatusWords(measure->status);
  // The reason of a refusal follows the state in parentheses, as the batch wrote it.
  if (!measure->refusal.isEmpty()) state += QStringLiteral(" (") + measure->refusal + ')';
  lines << state;
  if (const QString side = SideWords(*measure); !side.isEmpty()) {
    lines << QStringLiteral("Coupe : ") + side;
  }
  if (measure->capacity_cl) {
    lines << QStringLiteral("Capacité : ") +
                 WithRange(*measure->capacity_cl, measure->low_cl, measure->high_cl);
  } else {
    lines << QStringLiteral("Capacité : non mesurée");
  }
  // FillLine and DimensionLines return empty lists when there is nothing to say, so appending them
  // adds no line.
  lines << FillLine(*measure);
  if (measure->solid_cl) {
    lines << QStringLiteral("Volume du vase plein : ") +
                 WithRange(*measure->solid_cl, measure->solid_low_cl, measure->solid_high_cl);
  }
  if (!measure->confidence.isEmpty()) {
    lines << QStringLiteral("Confiance : ") + ConfidenceWords(measure->confidence);
  }
  lines << DimensionLines(*measure);
  if (measure->warnings.isEmpty()) {
    lines << QStringLiteral("Avertissements : aucun");
  } else {
    lines << QStringLiteral("Avertissements :");
    // Every warning is listed here, the side contradiction included, unlike in AlertText.
    for (const QString& warning : measure->warnings) {
      lines << QStringLiteral("- ") + WarningWords(warning);
    }
  }
  return lines.join(QLatin1Char('\n'));
}

QString SideWords(const ProfileMeasure& measure) {
  QString words;
  if (measure.side == QLatin1String("left")) {
    words = QStringLiteral("à gauche");
  } else if (measure.side == QLatin1String("right")) {
    words = QStringLiteral("à droite");
  } else {
    // A side that is neither "left" nor "right" is returned as words without its source; an empty
    // side gives an empty text.
    return Words(measure.side);
  }
  if (measure.side_source == QLatin1String("drawing")) {
    words += QStringLiteral(" (trouvée sur le dessin");
    if (!measure.side_evidence.isEmpty()) words += QStringLiteral(" : ") + measure.side_evidence;
    words += QLatin1Char(')');
  } else if (measure.side_source == QLatin1String("given")) {
    words += QStringLiteral(" (donnée)");
  }
  return words;
}

Headline HeadlineOf(const ProfileMeasure& measure) {
  // In categories 1 and 2 the solid is the outside of a vessel that holds
  // the capacity: never its stand-in.
  const bool sectioned = measure.category == 1 || measure.category == 2;
  // For example, category 3 with no capacity but a solid volume of 300 heads with "Volume du vase
  // plein". Category 1 without a capacity keeps "Capacité" with no value.
  if (!measure.capacity_cl && measure.solid_cl && !sectioned) {
    return {QStringLiteral("Volume du vase plein"), measure.solid_cl, measure.solid_low_cl,
            measure.solid_high_cl};
  }
  return {QStringLiteral("Capacité"), measure.capacity_cl, measure.low_cl, measure.high_cl};
}

QString HeadlineText(const std::optional<ProfileMeasure>& measure) {
  if (!measure) {
    return QStringLiteral(
        "Mesure du profil indisponible : les valeurs de l'outil ne sont pas vérifiées.");
  }
  // A refusal is tested before the headline, so a refused measure never shows a number.
  if (IsRefused(*measure)) {
    QString text = QStringLiteral("Mesure du profil refusée");
    if (!measure->refusal.isEmpty()) text += QStringLiteral(" : ") + measure->refusal;
    return text;
  }
  const Headline headline = HeadlineOf(*measure);
  QString text = headline.name + QStringLiteral(" : ");
  text += headline.value_cl ? WithRange(*headline.value_cl, headline.low_cl, headline.high_cl)
                            : QStringLiteral("non mesurée");
  if (!measure->confidence.isEmpty()) {
    text += QStringLiteral(" ; confiance : ") + ConfidenceWords(measure->confidence);
  }
  return text;
}

bool ToolOutsideProfile(const ProfileMeasure& measure, const QString& tool_cl) {
  const Headline headline = HeadlineOf(measure);
  const std::optional<double> tool = CNumber(tool_cl);
  // The bounds are those of the headline, which may be the solid volume in category 3.
  if (!IsConfident(measure) || !headline.value_cl || !headline.low_cl || !headline.high_cl ||
      !tool) {
    return false;
  }
  // Strict comparisons, so a value equal to a bound is inside. For example, with the range 47.9 to
  // 49.3, "50.1" is outside and "49.3" is not.
  return *tool < *headline.low_cl || *tool > *headline.high_cl;
}

QString AlertText(const std::optional<ProfileMeasure>& measure, const QString& tool_cl) {
  if (!measure) return QString();
  QStringList alerts;
  // The contradiction gets its own sentence, naming the side only when it is left or right.
  if (measure->warnings.contains(kSideContradicts)) {
    const QString side = measure->side == QLatin1String("left")    ? QStringLiteral(" à gauche")
                         : measure->side == QLatin1String("right") ? QStringLiteral(" à droite")
                                                                   : QString();
    alerts << QStringLiteral(
                  "Attention : la coupe donnée%1 contredit le dessin ; la mesure est à vérifier.")
                  .arg(side);
  }
  if (!IsRefused(*measure) && IsCheck(*measure)) {
    // The contradiction is left out here because it already has its own sentence. Without other
    // warnings, a measure to check gets no "À vérifier" sentence.
    const QStringList reasons = WarningList(*measure, kSideContradicts);
    if (!reasons.isEmpty()) {
      alerts << QStringLiteral("À vérifier : ") + reasons.join(QStringLiteral(" ; ")) + '.';
    }
  }
  if (ToolOutsideProfile(*measure, tool_cl)) {
    const Headline headline = HeadlineOf(*measure);
    alerts << QStringLiteral(
                  "La valeur de l'outil (%1 cL) est hors de la plage du profil (de %2 à %3) : ne "
                  "la retenez pas.")
                  .arg(FrenchNumber(tool_cl.trimmed()), Centilitres(*headline.low_cl),
                       Centilitres(*headline.high_cl));
  }
  return alerts.join(QLatin1Char(' '));
}

QString RowState(const std::optional<ProfileMeasure>& measure) {
  if (!measure) return QStringLiteral("mesuré par l'outil, profil indisponible");
  // The tests run in order: missing, refused, to check, then the status. Unlike AlertText, every
  // warning is listed, the contradiction included.
  if (IsRefused(*measure)) {
    return measure->refusal.isEmpty() ? QStringLiteral("refusé")
                                      : QStringLiteral("refusé : ") + measure->refusal;
  }
  if (IsCheck(*measure)) {
    const QStringList warnings = WarningList(*measure);
    return warnings.isEmpty()
               ? QStringLiteral("à vérifier")
               : QStringLiteral("à vérifier : ") + warnings.join(QStringLiteral(" ; "));
  }
  return StatusWords(measure->status);
}

void SetProfile(SessionRow* row, const std::optional<ProfileMeasure>& measure) {
  // The state is set even for nullopt, and the other profile fields then keep their previous
  // values.
  row->state = RowState(measure);
  if (!measure) return;
  const Headline headline = HeadlineOf(*measure);
  row->side = SideWords(*measure);
  row->profile_capacity_cl = CText(headline.value_cl);
  row->profile_low_cl = CText(headline.low_cl);
  row->profile_high_cl = CText(headline.high_cl);
  row->confidence =
      measure->confidence.isEmpty() ? QString() : ConfidenceWords(measure->confidence);
  // Reads `row->tool_capacity_cl`, so the tool's capacity must be stored before this call.
  row->tool_mark = ToolOutsideProfile(*measure, row->tool_capacity_cl)
                       ? QStringLiteral("hors de la plage du profil")
                       : QString();
}

QString WarningWords(const QString& code) {
  // The UTF-8 bytes are held in a local so that the view passed to FindWarning stays valid during
  // the lookup.
  const QByteArray key = code.trimmed().toUtf8();
  if (const WarningInfo* warning = FindWarning(std::string_view(key.constData(), key.size()))) {
    return QString::fromUtf8(warning->french.data(),
                             static_cast<qsizetype>(warning->french.size()));
  }
  return Words(code.trimmed());
}

QStringList SessionColumns() {
  return {QStringLiteral("Fichier"),
          QStringLiteral("Catégorie"),
          QStringLiteral("Résolution (ppp)"),
          QStringLiteral("Échelle"),
          QStringLiteral("Coupe"),
          QStringLiteral("Capacité profil (cL)"),
          QStringLiteral("Capacité profil basse (cL)"),
          QStringLiteral("Capacité profil haute (cL)"),
          QStringLiteral("Confiance"),
          QStringLiteral("État"),
          QStringLiteral("Capacité outil (cL)"),
          QStringLiteral("Écart de l'outil")};
}

QStringList SessionFields(const SessionRow& row, bool french) {
  // Only the number columns are converted; a zero category or resolution gives an empty field.
  const auto number = [french](const QString& text) { return french ? FrenchNumber(text) : text; };
  return {row.file,
          row.category > 0 ? QString::number(row.category) : QString(),
          row.dpi > 0 ? QString::number(row.dpi) : QString(),
          number(row.scale),
          row.side,
          number(row.profile_capacity_cl),
          number(row.profile_low_cl),
          number(row.profile_high_cl),
          row.confidence,
          row.state,
          number(row.tool_capacity_cl),
          row.tool_mark};
}

namespace {

// The fields of a session row that hold text rather than numbers, in the
// order of SessionColumns.
constexpr bool kTextField[] = {true,  false, false, false, true,  false,
                               false, false, true,  true,  false, true};

QString SessionCsvField(const QString& field, bool text, QChar separator) {
  // Converted to UTF-8 for the common CSV helpers. The separator is one Latin-1 character, ";" or
  // ",".
  const std::string utf8 = field.toStdString();
  const char sep = separator.toLatin1();
  return QString::fromStdString(text ? CsvTextField(utf8, sep) : CsvField(utf8, sep));
}

}  // namespace

QByteArray SessionCsv(const QList<SessionRow>& rows, CsvForm form) {
  const bool french = form == CsvForm::kFrenchSpreadsheet;
  // A French spreadsheet uses "," for decimals, so its fields are separated by ";".
  const QChar separator = french ? QLatin1Char(';') : QLatin1Char(',');
  QString csv;
  const auto add_line = [&](const QStringList& fields, bool titles) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
      if (i > 0) csv += separator;
      // Titles are always written as text. Indexing kTextField relies on every field list having
      // its 12 entries, in the order of SessionColumns.
      csv += SessionCsvField(fields[i], titles || kTextField[i], separator);
    }
    // Every line, the last included, ends with CR LF.
    csv += QLatin1String("\r\n");
  };
  add_line(SessionColumns(), true);
  for (const SessionRow& row : rows) add_line(SessionFields(row, french), false);
  QByteArray bytes = csv.toUtf8();
  // The BOM is prepended to the encoded bytes, only in the French form, so that spreadsheets read
  // the file as UTF-8.
  if (french) bytes.prepend("\xef\xbb\xbf");
  return bytes;
}

QStringList SideChoices() {
  return {QStringLiteral("Automatique"), QStringLiteral("Gauche"), QStringLiteral("Droite")};
}

SectionSide SideOfChoice(int index) {
  // The cases follow the order of SideChoices; any other index, such as -1 for no selection, gives
  // kAuto.
  switch (index) {
    case 1:
      return SectionSide::kLeft;
    case 2:
      return SectionSide::kRight;
    default:
      return SectionSide::kAuto;
  }
}

QString SideAsked(SectionSide side, int category) {
  // Category 3 drawings are never given a side, so nothing is added for them.
  if (category == 3 || side == SectionSide::kAuto) return QString();
  return side == SectionSide::kRight ? QStringLiteral(", coupe donnée à droite")
                                     : QStringLiteral(", coupe donnée à gauche");
}

QString MirrorField(SectionSide side, int category) {
  if (category == 3 || side == SectionSide::kAuto) return QString();
  // "1" for the right matches ReadSide, which reads a true mirror as "right".
  return side == SectionSide::kRight ? QStringLiteral("1") : QStringLiteral("0");
}

QByteArray OneRowManifest(const QString& path, int category, int dpi, const QString& scale,
                          SectionSide side) {
  QString quoted = path;
  // Doubles the quotes for CSV, so a path a"b is written "a""b". For example, path /d/v.png,
  // category 2, 300 dpi, scale "0.5" and the right side give the row "/d/v.png",2,300,0.5,1, with
  // the path in quotes.
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  // One pass of arg(): a "%2" in the path stays as it is.
  return QStringLiteral("file,category,dpi,scale,mirror\n\"%1\",%2,%3,%4,%5\n")
      .arg(quoted, QString::number(category), QString::number(dpi), scale,
           MirrorField(side, category))
      .toUtf8();
}

}  // namespace orvello
