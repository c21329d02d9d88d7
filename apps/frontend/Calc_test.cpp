/*
 * Data-driven Qt tests for the frontend's helpers that have no side effects. They cover the
 * arithmetic behind zooming and scrolling, the French messages built from a measuring tool's run
 * and from the batch's JSON profile results, reading an image header's recorded resolution, and
 * the CSV text written for a session or handed to the tool as a one-row manifest. Each _data slot
 * builds a table of named rows, and its twin fetches the columns by the same names and compares
 * one helper call with the expected value, so names and types must match in both. The only shared
 * state is QLocale's default, which scaleText sets and cleanup puts back to C.
 */
#include "Calc.h"

#include <QLocale>
#include <QtTest>

// Registering SectionSide as a metatype lets QTest::addColumn<SectionSide> and QFETCH carry it
// through the oneRowManifest table; without it that column would not compile.
Q_DECLARE_METATYPE(orvello::SectionSide)

namespace orvello {
namespace {

// Kept in an anonymous namespace so the class stays local to this translation unit; QTest runs the
// private slots in declaration order, each _data slot before its test.
class CalcTest : public QObject {
  Q_OBJECT

 private slots:
  // Puts the default locale back to C after the tests, so a locale set by scaleText does not reach
  // later slots; those later slots still expect French decimal commas, which therefore do not come
  // from the default locale.
  void cleanup() { QLocale::setDefault(QLocale::c()); }

  // ZoomLength rounds length × position / 100 to the nearest integer, with halves going to the
  // even neighbour: 101 × 50 / 100 = 50.5 gives 50, and 103 × 50 / 100 = 51.5 gives 52. Other
  // values round normally, so 3199 × 21 / 100 = 671.79 gives 672 and 2052 × 33 / 100 = 677.16
  // gives 677.
  void zoomLength_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expected");
    QTest::newRow("101 px at 50 %: 50.5 to even") << 101 << 50 << 50;
    QTest::newRow("103 px at 50 %: 51.5 to even") << 103 << 50 << 52;
    QTest::newRow("5 px at 50 %: 2.5 to even") << 5 << 50 << 2;
    QTest::newRow("7 px at 50 %: 3.5 to even") << 7 << 50 << 4;
    QTest::newRow("1919 px at 20 %: 383.8 up") << 1919 << 20 << 384;
    QTest::newRow("3199 px at 21 %: 671.79 up") << 3199 << 21 << 672;
    QTest::newRow("2052 px at 33 %: 677.16 down") << 2052 << 33 << 677;
    QTest::newRow("at 0 %") << 2052 << 0 << 0;
    QTest::newRow("at 100 %: own size") << 1919 << 100 << 1919;
    QTest::newRow("empty image") << 0 << 20 << 0;
  }

  void zoomLength() {
    QFETCH(int, length);
    QFETCH(int, position);
    QFETCH(int, expected);
    QCOMPARE(ZoomLength(length, position), expected);
    // The same row is used on both axes, so ZoomSize must round width and height exactly as
    // ZoomLength does.
    QCOMPARE(ZoomSize(QSize(length, length), position), QSize(expected, expected));
  }

  void paintBoxSize_data() {
    QTest::addColumn<QSize>("drawn");
    QTest::addColumn<QSize>("expected");
    const QSize current(105, 105);
    QTest::newRow("nothing drawn") << QSize(0, 0) << current;
    // Width alone decides the outcome. A drawing 10 px wide keeps the current 105 × 105 box even
    // though it is 400 px tall, while 11 px wide is enough to take the drawn size, however short.
    QTest::newRow("10 px wide, not painted") << QSize(10, 400) << current;
    QTest::newRow("11 px wide, painted") << QSize(11, 3) << QSize(11, 3);
    QTest::newRow("wide") << QSize(640, 410) << QSize(640, 410);
  }

  void paintBoxSize() {
    QFETCH(QSize, drawn);
    QFETCH(QSize, expected);
    // The current box is fixed at 105 × 105, the same value the data rows expect back when nothing
    // is painted.
    QCOMPARE(PaintBoxSize(QSize(105, 105), drawn), expected);
  }

  // ScaleText must give the same C-style text under every locale: a point as decimal separator, no
  // grouping, at most 15 significant digits, and an exponent for very small or large values. As a
  // double, 0.1 + 0.2 is 0.30000000000000004, which shows as 0.3 once cut to 15 digits.
  void scaleText_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("expected");
    // Each of these cases is crossed with each of the three locales below, giving 10 × 3 = 30
    // table rows whose names combine the locale and the case.
    const struct {
      const char* name;
      double scale;
      const char* text;
    } kRows[] = {
        {"whole", 1, "1"},
        {"half", 0.5, "0.5"},
        {"one and a half", 1.5, "1.5"},
        {"zero", 0, "0"},
        {"negative", -1, "-1"},
        {"no group separator", 1234567, "1234567"},
        {"15 significant digits", 1.0 / 3, "0.333333333333333"},
        {"sum rounded at 15 digits", 0.1 + 0.2, "0.3"},
        {"small: exponent", 1e-5, "1e-05"},
        {"large: exponent", 1e20, "1e+20"},
    };
    // French and German both use a comma as decimal separator and English a point, so output that
    // followed the default locale would fail at least one of them.
    for (const QLocale& locale : {QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
      for (const auto& row : kRows) {
        QTest::addRow("%s, %s", qPrintable(locale.name()), row.name)
            << locale << row.scale << QString::fromLatin1(row.text);
      }
    }
  }

  void scaleText() {
    QFETCH(QLocale, locale);
    QFETCH(double, scale);
    QFETCH(QString, expected);
    // ScaleText takes only the number, so setting the default locale is the only way the row's
    // locale could reach it.
    QLocale::setDefault(locale);
    QCOMPARE(ScaleText(scale), expected);
  }

  // Category 1 and category 3 each have their own program; 2, 0, 4 and any other value fall back
  // to the plain one. The directory is passed with its trailing slash, and the result has no
  // doubled slash.
  void toolProgram_data() {
    QTest::addColumn<int>("categorie");
    QTest::addColumn<QString>("expected");
    QTest::newRow("category 1") << 1 << "/opt/orvello/bin/orvelloCMD2";
    QTest::newRow("category 2") << 2 << "/opt/orvello/bin/orvelloCMD";
    QTest::newRow("category 3") << 3 << "/opt/orvello/bin/orvelloCMD3";
    QTest::newRow("no category") << 0 << "/opt/orvello/bin/orvelloCMD";
    QTest::newRow("category 4") << 4 << "/opt/orvello/bin/orvelloCMD";
  }

  void toolProgram() {
    QFETCH(int, categorie);
    QFETCH(QString, expected);
    QCOMPARE(ToolProgram(QStringLiteral("/opt/orvello/bin/"), categorie), expected);
  }

  // WheelStep adds the step to the position and keeps the result within the lower bound and
  // maximum. 496 + 8 = 504 is held at 500, 500 − 8 = 492 passes, and with a maximum of 0 even a
  // positive step leaves 0.
  void wheelStep_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("expected");
    QTest::newRow("top, away from the user") << 0 << -8 << 500 << 0;
    QTest::newRow("top, toward the user") << 0 << 8 << 500 << 8;
    QTest::newRow("near the bottom") << 496 << 8 << 500 << 500;
    QTest::newRow("bottom, toward the user") << 500 << 8 << 500 << 500;
    QTest::newRow("bottom, away from the user") << 500 << -8 << 500 << 492;
    QTest::newRow("nothing to scroll") << 0 << 8 << 0 << 0;
  }

  void wheelStep() {
    QFETCH(int, position);
    QFETCH(int, step);
    QFETCH(int, maximum);
    QFETCH(int, expected);
    // The third argument is the lower bound, 0 in every row here.
    QCOMPARE(WheelStep(position, step, 0, maximum), expected);
  }

  // RunFailure turns one run of the measuring tool into the message shown to the user, or an empty
  // string on success. Exit status 0 is success whatever the output said, and a failure to start
  // names the program. A non-zero status takes the last non-blank line of output, decoded as
  // UTF-8. A crash ignores the output and names the signal.
  void runFailure_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("expected");
    // Placed before each message, so the helper has to pick the message out of more than one line.
    const QByteArray version = "opencv version : 4.6\n";
    QTest::newRow("success, whatever it said")
        << true << false << 0 << version + "impossible d'ouvrir le fichier results.txt\n"
        << QString();
    QTest::newRow("could not start")
        << false << false << 0 << QByteArray() << "Impossible de lancer /p/orvelloCMD";
    QTest::newRow("status 1: its French message, UTF-8")
        << true << false << 1
        << version +
               "Erreur ! Impossible de d\xc3\xa9terminer la ligne m\xc3\xa9"
               "diane !\n"
        << QString::fromUtf8("Erreur ! Impossible de déterminer la ligne médiane !");
    // The CR LF, the blank line and the spaces after the message are skipped, and the path keeps
    // its inner space.
    QTest::newRow("status 255: blank lines and CR LF after the message")
        << true << false << 255 << version + "Cannot read the image: /d/a b.jpg\r\n\r\n  \n"
        << "Cannot read the image: /d/a b.jpg";
    // Here the version line is the whole output, yet the crash message does not use it; the signal
    // number comes from exit_status, where 11 reads as SIGSEGV.
    QTest::newRow("crash after the version line: not the last line")
        << true << true << 11 << version
        << QString::fromUtf8(
               "Erreur ! le programme de mesure s'est arrêté anormalement (signal 11, SIGSEGV) : "
               "/p/orvelloCMD");
    QTest::newRow("crash after a French message")
        << true << true << 6 << version + "Erreur ! Aucun vase trouvé dans l'image !\n"
        << QString::fromUtf8(
               "Erreur ! le programme de mesure s'est arrêté anormalement (signal 6, SIGABRT) : "
               "/p/orvelloCMD");
    // 40 has no conventional signal name, so only the number appears in the parenthesis.
    QTest::newRow("crash by a signal without a usual name")
        << true << true << 40 << QByteArray()
        << QString::fromUtf8(
               "Erreur ! le programme de mesure s'est arrêté anormalement (signal 40) : "
               "/p/orvelloCMD");
    // A crash with status 0 counts as an unknown signal, so the parenthesis is left out
    // altogether.
    QTest::newRow("crash, signal unknown")
        << true << true << 0 << QByteArray()
        << QString::fromUtf8(
               "Erreur ! le programme de mesure s'est arrêté anormalement : /p/orvelloCMD");
    // A non-zero status with no output at all falls back to naming the program and its exit code.
    QTest::newRow("status 3, nothing said")
        << true << false << 3 << QByteArray()
        << QString::fromUtf8("/p/orvelloCMD s'est terminé avec le code 3");
  }

  void runFailure() {
    QFETCH(bool, started);
    QFETCH(bool, crashed);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QString, expected);
    // Designated initialisers must follow the declaration order, so reordering ToolRun's members
    // makes this fail to compile rather than silently swap started and crashed.
    const ToolRun run{
        .started = started, .crashed = crashed, .exit_status = status, .output = output};
    QCOMPARE(RunFailure(QStringLiteral("/p/orvelloCMD"), run), expected);
  }

  // The resolution that image headers record, and what is not one.
  void recordedResolution_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");  // 0: none
    // A PNG signature followed by an IHDR chunk with 13 zeroed data bytes and a zeroed CRC; the
    // expected results show that CRCs are not checked.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\0\0\x0dIHDR", 8) +
                           QByteArray(13 + 4, '\0');
    // Builds a pHYs chunk: length 9, the same per-metre count for x and y, the unit byte where PNG
    // uses 1 for metres, and a zero CRC. 23622 px/m × 0.0254 m/in = 599.998, expected as 600 dpi;
    // 11811 gives 299.9994, expected as 300.
    const auto phys = [](quint32 per_metre, char unit) {
      QByteArray chunk("\0\0\0\x09pHYs", 8);
      for (int i = 0; i < 2; ++i) {
        // Writes from the most significant byte down, because PNG stores integers big-endian; the
        // outer loop writes x, then y.
        for (int shift = 24; shift >= 0; shift -= 8) chunk += char(per_metre >> shift);
      }
      return chunk + unit + QByteArray(4, '\0');
    };
    // A JFIF APP0 segment after the SOI marker: 13 bytes up to the units byte, then equal
    // big-endian x and y densities and a 0 × 0 thumbnail. With unit 2 the density is per
    // centimetre, so 118 × 2.54 = 299.72, expected as 300.
    const auto jfif = [](char unit, int density) {
      return QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x02", 13) + unit + char(density >> 8) +
             char(density & 0xff) + char(density >> 8) + char(density & 0xff) + QByteArray(2, '\0');
    };
    // A little-endian TIFF whose one directory, at offset 8, holds
    // XResolution (a rational at offset 50) and ResolutionUnit.
    const auto tiff = [](quint32 numerator, quint32 denominator, int unit) {
      // II marks a little-endian file, followed by the magic 42 and the first directory's offset,
      // 8.
      QByteArray t("II*\0\x08\0\0\0", 8);
      // Adding a char to a one-byte QByteArray concatenates the two bytes; adding two chars would
      // sum them as integers.
      const auto u16 = [&t](int v) { t += char(v & 0xff) + QByteArray(1, char(v >> 8)); };
      const auto u32 = [&t](quint32 v) {
        for (int shift = 0; shift < 32; shift += 8) t += char(v >> shift);
      };
      // The entry count is 1 without a ResolutionUnit entry and 2 with one.
      u16(unit == 0 ? 1 : 2);
      // Tag 282 (XResolution), type 5 (RATIONAL), count 1, value at offset 50; the comma operator
      // writes the four parts in order.
      u16(282), u16(5), u32(1), u32(50);
      // Tag 296 (ResolutionUnit), type 3 (SHORT), count 1, with the unit padded to four bytes;
      // TIFF uses 2 for inches and 3 for centimetres.
      if (unit != 0) u16(296), u16(3), u32(1), u16(unit), u16(0);
      // A next-directory offset of 0 ends the chain, so the directory ends at byte 38 with the
      // unit entry and at byte 26 without it.
      u32(0);
      // Pads to offset 50 so the rational lands exactly where the XResolution entry points.
      t += QByteArray(50 - t.size(), '\0');
      u32(numerator), u32(denominator);
      return t;
    };
    QTest::newRow("PNG, 600 dpi in metres") << png + phys(23622, 1) << 600;
    QTest::newRow("PNG, 300 dpi") << png + phys(11811, 1) << 300;
    QTest::newRow("PNG, no unit") << png + phys(11811, 0) << 0;
    QTest::newRow("PNG, no pHYs before the image data")
        << png + QByteArray("\0\0\0\0IDAT", 8) + phys(11811, 1) << 0;
    // chopped(8) removes the CRC, the unit byte and three bytes of the y count.
    QTest::newRow("PNG cut in its pHYs") << (png + phys(11811, 1)).chopped(8) << 0;
    QTest::newRow("JPEG, 300 dpi in inches") << jfif(1, 300) << 300;
    QTest::newRow("JPEG, dots per centimetre") << jfif(2, 118) << 300;
    QTest::newRow("JPEG, aspect ratio only") << jfif(0, 1) << 0;
    // left(14) keeps the units byte but none of the density bytes.
    QTest::newRow("JPEG cut short") << jfif(1, 300).left(14) << 0;
    QTest::newRow("TIFF, 600 dpi") << tiff(600, 1, 2) << 600;
    // Without a ResolutionUnit entry the rational is read as per inch: 1200 / 1 gives 1200.
    QTest::newRow("TIFF, no unit: inches") << tiff(1200, 1, 0) << 1200;
    // 2362 / 10 = 236.2 per centimetre, and × 2.54 that is 599.95, expected as 600.
    QTest::newRow("TIFF, centimetres") << tiff(2362, 10, 3) << 600;
    QTest::newRow("TIFF, zero denominator") << tiff(600, 0, 2) << 0;
    // left(30) keeps the header and part of the directory but drops the rational at offset 50.
    QTest::newRow("TIFF, directory outside the file") << tiff(600, 1, 2).left(30) << 0;
    // A 14-byte BMP file header, then an info header whose size field is 40. Its horizontal
    // pixels-per-metre sits at file offset 38 as a little-endian 32-bit value, and this row
    // expects it to read as 300 dpi.
    QTest::newRow("BMP, 300 dpi") << QByteArray("BM", 2) + QByteArray(12, '\0') +
                                         QByteArray("\x28\0\0\0", 4) + QByteArray(20, '\0') +
                                         QByteArray("\x23\x2e\0\0", 4) + QByteArray(20, '\0')
                                  << 300;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("text") << QByteArray("pas une image") << 0;
  }

  void recordedResolution() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    const std::optional<int> dpi = RecordedResolution(bytes);
    // value_or(0) folds a missing result into 0, so these rows cannot tell a missing resolution
    // from a recorded 0.
    QCOMPARE(dpi.value_or(0), expected);
  }

  // A CSV field with its separator, quotes or line ends is quoted; text
  // that a spreadsheet would take for a formula is marked as text; numbers
  // take the form's decimal separator.
  void sessionCsv_data() {
    QTest::addColumn<bool>("french");
    QTest::addColumn<QByteArray>("expected");
    // The profile's headline first, the tool's capacity and its mark after.
    const QByteArray plain_title =
        "Fichier,Catégorie,Résolution (ppp),Échelle,Coupe,Capacité profil (cL),"
        "Capacité profil basse (cL),Capacité profil haute (cL),Confiance,État,"
        "Capacité outil (cL),Écart de l'outil\r\n";
    // The French form starts with the UTF-8 byte order mark and separates fields with ';', under
    // the same titles; both forms end every line with CR LF.
    const QByteArray french_title =
        "\xef\xbb\xbf"
        "Fichier;Catégorie;Résolution (ppp);Échelle;Coupe;Capacité profil (cL);"
        "Capacité profil basse (cL);Capacité profil haute (cL);Confiance;État;"
        "Capacité outil (cL);Écart de l'outil\r\n";
    // A field is quoted only when it holds the separator, a quote or a line end. The comma path is
    // quoted with its quotes doubled, and "échec : x, y" is quoted here but not in the French
    // form. Text starting with = or - gets a leading apostrophe, the numeric scale -1 does not,
    // and numbers keep their given digits, such as 48.5971 and 1392.
    QTest::newRow("plain")
        << false
        << plain_title +
               "/d/vase.tiff,3,600,0.333333333333333,,48.61,,,élevée,mesuré,48.5971,\r\n"
               "\"/d/a,b \"\"c\"\".png\",1,300,1,,,,,,\"échec : x, y\",,\r\n"
               "'=cmd|x.png,2,300,-1,,,,,,'-annulé,,\r\n"
               "/d/cratère.png,2,600,0.25,\"à droite (trouvée sur le dessin : band, axis)\","
               "1371.2,1350.5,1392,bonne,mesuré,1640.07,hors de la plage du profil\r\n";
    // Only the number columns switch their point to a comma, as 0,25 and 1640,07; text fields such
    // as the side description keep their commas.
    QTest::newRow("French spreadsheet")
        << true
        << french_title +
               "/d/vase.tiff;3;600;0,333333333333333;;48,61;;;élevée;mesuré;48,5971;\r\n"
               "\"/d/a,b \"\"c\"\".png\";1;300;1;;;;;;échec : x, y;;\r\n"
               "'=cmd|x.png;2;300;-1;;;;;;'-annulé;;\r\n"
               "/d/cratère.png;2;600;0,25;à droite (trouvée sur le dessin : band, axis);"
               "1371,2;1350,5;1392;bonne;mesuré;1640,07;hors de la plage du profil\r\n";
  }

  void sessionCsv() {
    QFETCH(bool, french);
    QFETCH(QByteArray, expected);
    // The initialisers follow SessionRow's member order, which differs from the CSV column order.
    // The tool's capacity comes fifth here but eleventh in the CSV, and the side ninth here but
    // fifth there, so reordering SessionRow changes these rows.
    const QList<SessionRow> rows = {
        {"/d/vase.tiff", 3, 600, "0.333333333333333", "48.5971", "48.61", "élevée", "mesuré", "",
         "", "", ""},
        {"/d/a,b \"c\".png", 1, 300, "1", "", "", "", "échec : x, y", "", "", "", ""},
        {"=cmd|x.png", 2, 300, "-1", "", "", "", "-annulé", "", "", "", ""},
        {"/d/cratère.png", 2, 600, "0.25", "1640.07", "1371.2", "bonne", "mesuré",
         "à droite (trouvée sur le dessin : band, axis)", "1350.5", "1392",
         "hors de la plage du profil"},
    };
    // The form alone chooses the separator, the decimal sign and the byte order mark; the rows are
    // the same in both cases.
    QCOMPARE(SessionCsv(rows, french ? CsvForm::kFrenchSpreadsheet : CsvForm::kPlain), expected);
  }

  // The refined_* keys of the batch's results, shown in French words.
  void profileText_data() {
    // ProfileText renders the drawing's refined_* keys in French. Capacities get one decimal in cL
    // and heights and diameters two in cm, thousands are grouped with a narrow no-break space, and
    // a line appears only for keys that are present and not null. Invalid JSON, an empty drawings
    // array and missing refined_* keys all give the same "indisponible" line.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not JSON") << QByteArray("{") << "Mesure du profil indisponible.";
    QTest::newRow("no drawing") << QByteArray("{\"drawings\": []}")
                                << "Mesure du profil indisponible.";
    QTest::newRow("keys absent") << QByteArray("{\"drawings\": [{\"capacity_cl\": 3}]}")
                                 << "Mesure du profil indisponible.";
    // A numeric confidence becomes a percentage, so 0.82 shows as 82 %. An empty warnings array
    // reads as aucun, and a status of ok reads as mesuré, just like measured.
    QTest::newRow("measured")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"ok\", \"refined_capacity_cl\": 48.61,"
               " \"refined_capacity_low_cl\": 47.91, \"refined_capacity_high_cl\": 49.33,"
               " \"confidence\": 0.82, \"warnings\": []}]}")
        << "État : mesuré\nCapacité : 48,6 cL (de 47,9 cL à 49,3 cL)\nConfiance : 82 %\n"
           "Avertissements : aucun";
    // Warnings may also come as one ';'-separated string, each known code becoming its own French
    // line, and unused keys such as overlay_image are ignored. 22.98 rounds to 23,0 with one
    // decimal.
    QTest::newRow("as the batch writes it: warnings in one text")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"refined_capacity_cl\": 22.98,"
               " \"refined_capacity_low_cl\": 22.5, \"refined_capacity_high_cl\": 23.4,"
               " \"confidence\": \"check\", \"warnings\": \"open-outline;thick-pen\","
               " \"overlay_image\": \"overlay/001-a.png\"}]}")
        << "État : mesuré\nCapacité : 23,0 cL (de 22,5 cL à 23,4 cL)\nConfiance : à vérifier\n"
           "Avertissements :\n- le contour a des lacunes qui ont été comblées\n"
           "- le trait est épais par rapport au vase";
    // With a null capacity and refined_solid_* keys, the capacity reads "non mesurée" and a
    // separate line gives the full vessel's volume with its range.
    QTest::newRow("category 3: the whole vessel's volume, no capacity")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"refined_capacity_cl\": null,"
               " \"refined_solid_cl\": 33.72, \"refined_solid_low_cl\": 33.63,"
               " \"refined_solid_high_cl\": 34.22, \"confidence\": \"ok\","
               " \"warnings\": \"no-interior-estimate\"}]}")
        << "État : mesuré\nCapacité : non mesurée\n"
           "Volume du vase plein : 33,7 cL (de 33,6 cL à 34,2 cL)\nConfiance : bonne\n"
           "Avertissements :\n- pas d’épaisseur de paroi donnée : pas de capacité intérieure";
    // A refused status shows refined_refusal in parentheses, untranslated.
    QTest::newRow("refused, with its reason")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"refused\", \"refined_capacity_cl\": null,"
               " \"refined_refusal\": \"no outline found\", \"confidence\": \"check\","
               " \"warnings\": \"\"}]}")
        << "État : refusé (no outline found)\nCapacité : non mesurée\nConfiance : à vérifier\n"
           "Avertissements : aucun";
    // Fill levels come out in the order 100, 90, 80 %, 1010 shows as 1 010,0 cL, and the null
    // refined_base_cm leaves the base out of the diameters line. The side line joins side,
    // side_source and side_evidence.
    QTest::newRow("side found, dimensions and fill levels")
        << QByteArray(
               "{\"drawings\": [{\"category\": 2, \"mirror\": true,"
               " \"refined_status\": \"measured\", \"refined_capacity_cl\": 1371.2,"
               " \"refined_capacity_low_cl\": 1350.5, \"refined_capacity_high_cl\": 1392,"
               " \"refined_liquid_height_cm\": 24.31, \"refined_total_height_cm\": 26.5,"
               " \"refined_opening_cm\": 18.66, \"refined_rim_cm\": 20.1,"
               " \"refined_max_diameter_cm\": 22.05, \"refined_base_cm\": null,"
               " \"refined_fill_80_cl\": 1010, \"refined_fill_100_cl\": 1371.2,"
               " \"refined_fill_90_cl\": 1190.44, \"confidence\": \"ok\", \"warnings\": \"\","
               " \"side\": \"right\", \"side_source\": \"drawing\","
               " \"side_evidence\": \"hatched band meets the axis\"}]}")
        << QString::fromUtf8(
               "État : mesuré\nCoupe : à droite (trouvée sur le dessin : hatched band meets the "
               "axis)\nCapacité : 1\u202f371,2 cL (de 1\u202f350,5 cL à 1\u202f392,0 cL)\n"
               "Rempli à 100 % : 1\u202f371,2 cL ; à 90 % : 1\u202f190,4 cL ; à 80 % : "
               "1\u202f010,0 cL\nConfiance : bonne\n"
               "Hauteurs : liquide 24,31 cm, totale 26,50 cm\n"
               "Diamètres : ouverture 18,66 cm, lèvre 20,10 cm, maximal 22,05 cm\n"
               "Avertissements : aucun");
    QTest::newRow("side given and contradicted")
        << QByteArray(
               "{\"drawings\": [{\"category\": 1, \"mirror\": false,"
               " \"refined_status\": \"measured\", \"refined_capacity_cl\": 75.6,"
               " \"confidence\": \"check\", \"warnings\": \"side-contradicts-drawing\","
               " \"side\": \"left\", \"side_source\": \"given\", \"side_evidence\": \"\"}]}")
        << "État : mesuré\nCoupe : à gauche (donnée)\nCapacité : 75,6 cL\nConfiance : à vérifier\n"
           "Avertissements :\n- le côté indiqué pour la coupe n’est pas celui que montre le dessin";
    // Without a side key, category 2 takes its side from mirror, with false reading as à gauche.
    QTest::newRow("a batch that writes no side: the side it measured, from mirror")
        << QByteArray(
               "{\"drawings\": [{\"category\": 2, \"mirror\": false,"
               " \"refined_status\": \"measured\", \"refined_capacity_cl\": 10,"
               " \"confidence\": \"ok\", \"warnings\": \"\"}]}")
        << "État : mesuré\nCoupe : à gauche\nCapacité : 10,0 cL\nConfiance : bonne\n"
           "Avertissements : aucun";
    // Category 3 shows no side line even though mirror is false.
    QTest::newRow("category 3: no side, whatever mirror says")
        << QByteArray(
               "{\"drawings\": [{\"category\": 3, \"mirror\": false, \"side\": \"\","
               " \"side_source\": \"\", \"refined_status\": \"measured\","
               " \"refined_solid_cl\": 33.72, \"confidence\": \"ok\", \"warnings\": \"\"}]}")
        << "État : mesuré\nCapacité : non mesurée\nVolume du vase plein : 33,7 cL\n"
           "Confiance : bonne\nAvertissements : aucun";
    // An unknown status or warning code is kept, with its underscores turned into spaces, rather
    // than dropped.
    QTest::newRow("unknown words kept readable")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"half_done\", \"confidence\": \"ok\","
               " \"warnings\": [\"rim_not_found\"]}]}")
        << "État : half done\nCapacité : non mesurée\nConfiance : bonne\nAvertissements :\n"
           "- rim not found";
  }

  void profileText() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // ReadProfile's result goes straight to ProfileText, even for invalid JSON, so ProfileText
    // must turn whatever it gets for such input into the "indisponible" line.
    QCOMPARE(ProfileText(ReadProfile(json)), expected);
  }

  // The side asked reaches the batch as the mirror field: empty (found on
  // the drawing), 0 (left) or 1 (right); category 3 has no side.
  // The line the window shows first: always the profile's, never the
  // tool's value in its place.
  void headlineText_data() {
    // HeadlineText gives the profile's capacity, with its range when present, and its confidence;
    // the tool's own capacity_cl, 62 in the second row, never appears.
    QTest::addColumn<QByteArray>("json");  // "" : no profile measurement
    QTest::addColumn<QString>("expected");
    QTest::newRow("no profile measurement")
        << QByteArray()
        << "Mesure du profil indisponible : les valeurs de l'outil ne sont pas vérifiées.";
    QTest::newRow("capacity, confident")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"refined_capacity_cl\": 48.61,"
               " \"refined_capacity_low_cl\": 47.91, \"refined_capacity_high_cl\": 49.33,"
               " \"confidence\": \"ok\", \"capacity_cl\": 62}]}")
        << "Capacité : 48,6 cL (de 47,9 cL à 49,3 cL) ; confiance : bonne";
    QTest::newRow("capacity to check")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"refined_capacity_cl\": 48.61,"
               " \"confidence\": \"check\", \"warnings\": \"side-uncertain\"}]}")
        << "Capacité : 48,6 cL ; confiance : à vérifier";
    QTest::newRow("category 3: the whole vessel's volume")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"refined_capacity_cl\": null,"
               " \"refined_solid_cl\": 33.72, \"refined_solid_low_cl\": 33.63,"
               " \"refined_solid_high_cl\": 34.22, \"confidence\": \"ok\"}]}")
        << "Volume du vase plein : 33,7 cL (de 33,6 cL à 34,2 cL) ; confiance : bonne";
    // For category 2 a null capacity stays "non mesurée" even though refined_solid_cl is present.
    // The solid volume is shown when there is no category key, or when category_found is 3 under
    // category "auto".
    QTest::newRow("category 2 without a capacity: never its outside's volume")
        << QByteArray(
               "{\"drawings\": [{\"category\": 2, \"refined_status\": \"measured\","
               " \"refined_capacity_cl\": null, \"refined_solid_cl\": 33.72,"
               " \"confidence\": \"check\"}]}")
        << "Capacité : non mesurée ; confiance : à vérifier";
    QTest::newRow("category found 3: the whole vessel's volume")
        << QByteArray(
               "{\"drawings\": [{\"category\": \"auto\", \"category_found\": 3,"
               " \"refined_status\": \"measured\", \"refined_capacity_cl\": null,"
               " \"refined_solid_cl\": 33.72, \"confidence\": \"ok\"}]}")
        << "Volume du vase plein : 33,7 cL ; confiance : bonne";
    // A refusal replaces the whole line and leaves the confidence out.
    QTest::newRow("refused, with its reason")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"refused\", \"refined_capacity_cl\": null,"
               " \"refined_refusal\": \"no floor found\", \"confidence\": \"check\"}]}")
        << "Mesure du profil refusée : no floor found";
    QTest::newRow("measured without a value")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"confidence\": \"check\"}]}")
        << "Capacité : non mesurée ; confiance : à vérifier";
  }

  void headlineText() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // An empty json cell means no measurement, and any other cell must parse; the QVERIFY checks
    // this before HeadlineText is compared.
    const std::optional<ProfileMeasure> measure = json.isEmpty() ? std::nullopt : ReadProfile(json);
    QVERIFY(json.isEmpty() || measure);
    QCOMPARE(HeadlineText(measure), expected);
  }

  // A tool's value outside the range of a confident profile is marked,
  // and so is a given side that the drawing contradicts; nothing else.
  void alerts_data() {
    // Each cell holds only the keys inside the one drawing object; alerts wraps them in the
    // drawings array.
    QTest::addColumn<QByteArray>("drawing");  // the keys of the one drawing; "" : none
    QTest::addColumn<QString>("tool_cl");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<QString>("alert");
    const QByteArray confident =
        "\"refined_status\": \"measured\", \"refined_capacity_cl\": 1371.2,"
        " \"refined_capacity_low_cl\": 1350.5, \"refined_capacity_high_cl\": 1392,"
        " \"confidence\": \"ok\"";
    // The out-of-range sentence shows the tool's value with a decimal comma and the range with
    // grouping, and the "both" row reuses it after the side sentence.
    const QString krater_mark = QString::fromUtf8(
        "La valeur de l'outil (1640,07 cL) est hors de la plage du profil (de 1\u202f350,5 cL "
        "à 1\u202f392,0 cL) : ne la retenez pas.");
    QTest::newRow("above the range") << confident << "1640.07" << true << krater_mark;
    QTest::newRow("below the range")
        << confident << "1350.4" << true
        << QString::fromUtf8(
               "La valeur de l'outil (1350,4 cL) est hors de la plage du profil (de 1\u202f350,5 "
               "cL à 1\u202f392,0 cL) : ne la retenez pas.");
    // The range's ends count as inside, so 1392, equal to the high end, gives no mark, while
    // 1350.4, just below the low end of 1350.5, does.
    QTest::newRow("at the range's ends") << confident << "1392" << false << "";
    QTest::newRow("inside the range") << confident << "1371" << false << "";
    // An empty tool value is not a number and so is never outside the range.
    QTest::newRow("tool value not a number") << confident << "" << false << "";
    // With confidence "check" the range is not used, even though 1640.07 lies above it.
    QTest::newRow("profile to check: its warnings say it")
        << QByteArray(confident).replace("\"ok\"", "\"check\"") << "1640.07" << false << "";
    // A capacity without low and high bounds leaves nothing to compare against.
    QTest::newRow("profile without a range")
        << QByteArray(
               "\"refined_status\": \"measured\", \"refined_capacity_cl\": 10,"
               " \"confidence\": \"ok\"")
        << "20" << false << "";
    QTest::newRow("refused") << QByteArray(
                                    "\"refined_status\": \"refused\", \"confidence\": \"ok\"")
                             << "20" << false << "";
    // Without a capacity the solid volume's range is used, and 40.1 is above its high end of
    // 34.22.
    QTest::newRow("category 3: against the whole vessel's volume")
        << QByteArray(
               "\"refined_status\": \"measured\", \"refined_solid_cl\": 33.72,"
               " \"refined_solid_low_cl\": 33.63, \"refined_solid_high_cl\": 34.22,"
               " \"confidence\": \"ok\"")
        << "40.1" << true
        << "La valeur de l'outil (40,1 cL) est hors de la plage du profil (de 33,6 cL à 34,2 cL) "
           ": ne la retenez pas.";
    // A given side plus side-contradicts-drawing names that side in the alert; that warning alone
    // adds no "À vérifier" sentence.
    QTest::newRow("side given, contradicted")
        << QByteArray(
               "\"refined_status\": \"measured\", \"refined_capacity_cl\": 75.6,"
               " \"confidence\": \"check\", \"warnings\": \"side-contradicts-drawing\","
               " \"side\": \"left\", \"side_source\": \"given\"")
        << "80" << false
        << "Attention : la coupe donnée à gauche contredit le dessin ; la mesure est à vérifier.";
    // Without a side key the first sentence leaves the side out, and the other warnings follow "À
    // vérifier :", joined by " ; ".
    QTest::newRow("to check: why, in French")
        << QByteArray(
               "\"refined_status\": \"measured\", \"refined_capacity_cl\": 75.6,"
               " \"confidence\": \"check\","
               " \"warnings\": \"side-uncertain;side-contradicts-drawing;disagrees-with-tool\"")
        << "80" << false
        << "Attention : la coupe donnée contredit le dessin ; la mesure est à vérifier. "
           "À vérifier : le dessin ne montre pas clairement de quel côté est la coupe ; "
           "l’outil de la catégorie donne une autre capacité.";
    // Warnings given as an array work too, and a side key without side_source is still named; the
    // side sentence comes before the range sentence.
    QTest::newRow("both")
        << confident + ", \"warnings\": [\"side-contradicts-drawing\"], \"side\": \"right\""
        << "1640.07" << true
        << "Attention : la coupe donnée à droite contredit le dessin ; la mesure est à vérifier. " +
               krater_mark;
    QTest::newRow("no profile") << QByteArray() << "1640.07" << false << "";
  }

  void alerts() {
    QFETCH(QByteArray, drawing);
    QFETCH(QString, tool_cl);
    QFETCH(bool, outside);
    QFETCH(QString, alert);
    const std::optional<ProfileMeasure> measure =
        drawing.isEmpty() ? std::nullopt : ReadProfile("{\"drawings\": [{" + drawing + "}]}");
    QVERIFY(drawing.isEmpty() || measure);
    // The && short-circuits, so ToolOutsideProfile is called only when there is a measurement; the
    // no-profile row therefore expects false.
    QCOMPARE(measure && ToolOutsideProfile(*measure, tool_cl), outside);
    QCOMPARE(AlertText(measure, tool_cl), alert);
    SessionRow row;
    row.tool_capacity_cl = tool_cl;
    SetProfile(&row, measure);
    // SetProfile writes the mark exactly when the tool's value is outside, and leaves
    // tool_capacity_cl as it was.
    QCOMPARE(row.tool_mark, outside ? "hors de la plage du profil" : "");
    QCOMPARE(row.tool_capacity_cl, tool_cl);
  }

  // The session row's headline fields come from the profile.
  void setProfile_data() {
    QTest::addColumn<QByteArray>("json");     // "" : no profile measurement
    QTest::addColumn<QStringList>("fields");  // side, capacity, low, high, confidence, state
    // With no measurement only the state is set, and it says that the values come from the tool
    // alone.
    QTest::newRow("no profile measurement")
        << QByteArray()
        << QStringList{"", "", "", "", "", "mesuré par l'outil, profil indisponible"};
    // With an empty side_evidence the side text stops after its source. The capacities are written
    // plainly, so 1392 has no decimals or grouping.
    QTest::newRow("measured, side found")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"refined_capacity_cl\": 1371.2,"
               " \"refined_capacity_low_cl\": 1350.5, \"refined_capacity_high_cl\": 1392,"
               " \"confidence\": \"ok\", \"warnings\": \"\", \"side\": \"right\","
               " \"side_source\": \"drawing\", \"side_evidence\": \"\"}]}")
        << QStringList{
               "à droite (trouvée sur le dessin)", "1371.2", "1350.5", "1392", "bonne", "mesuré"};
    // Confidence "check" puts the translated warnings into the state after "à vérifier :", joined
    // by " ; ", and the missing bounds leave low and high empty.
    QTest::newRow("to check, with its warnings")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"refined_capacity_cl\": 75.6,"
               " \"confidence\": \"check\","
               " \"warnings\": \"side-contradicts-drawing;scale-disagrees\","
               " \"side\": \"left\", \"side_source\": \"given\"}]}")
        << QStringList{
               "à gauche (donnée)",
               "75.6",
               "",
               "",
               "à vérifier",
               "à vérifier : le côté indiqué pour la coupe n’est pas celui que montre le dessin ; "
               "la barre d’échelle du dessin et la résolution et l’échelle données "
               "diffèrent"};
    // A refusal puts its reason into the state, leaves every capacity column empty and keeps only
    // the confidence.
    QTest::newRow("refused, with its reason")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"refused\", \"refined_capacity_cl\": null,"
               " \"refined_refusal\": \"no rim found\", \"confidence\": \"check\"}]}")
        << QStringList{"", "", "", "", "à vérifier", "refusé : no rim found"};
    // With no capacity, the solid volume and its range fill the capacity columns, and an empty
    // side leaves the side blank.
    QTest::newRow("category 3: the whole vessel's volume")
        << QByteArray(
               "{\"drawings\": [{\"refined_status\": \"measured\", \"refined_solid_cl\": 33.72,"
               " \"refined_solid_low_cl\": 33.63, \"refined_solid_high_cl\": 34.22,"
               " \"confidence\": \"ok\", \"side\": \"\"}]}")
        << QStringList{"", "33.72", "33.63", "34.22", "bonne", "mesuré"};
  }

  void setProfile() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, fields);
    const std::optional<ProfileMeasure> measure = json.isEmpty() ? std::nullopt : ReadProfile(json);
    QVERIFY(json.isEmpty() || measure);
    SessionRow row;
    // The tool's value is preset; these rows compare only the fields that come from the profile.
    row.tool_capacity_cl = "12";
    SetProfile(&row, measure);
    QCOMPARE((QStringList{row.side, row.profile_capacity_cl, row.profile_low_cl,
                          row.profile_high_cl, row.confidence, row.state}),
             fields);
    // RowState must agree with the state that SetProfile wrote, including when there is no
    // measurement.
    QCOMPARE(RowState(measure), fields.back());
  }

  // OneRowManifest writes a header and one row with LF line ends. The path is always quoted with
  // its quotes doubled, and the mirror column is empty for kAuto, 0 for kLeft and 1 for kRight.
  void oneRowManifest_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("category");
    QTest::addColumn<SectionSide>("side");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("category 2, found on the drawing")
        << "/d/a, \"b\".png" << 2 << SectionSide::kAuto
        << QByteArray("file,category,dpi,scale,mirror\n\"/d/a, \"\"b\"\".png\",2,600,0.5,\n");
    QTest::newRow("category 2, given left")
        << "/d/a.png" << 2 << SectionSide::kLeft
        << QByteArray("file,category,dpi,scale,mirror\n\"/d/a.png\",2,600,0.5,0\n");
    QTest::newRow("category 1, given right")
        << "/d/a.png" << 1 << SectionSide::kRight
        << QByteArray("file,category,dpi,scale,mirror\n\"/d/a.png\",1,600,0.5,1\n");
    // Category 3 drops the requested side, so mirror stays empty even for kRight.
    QTest::newRow("category 3: no side, whatever was asked")
        << "/d/a.png" << 3 << SectionSide::kRight
        << QByteArray("file,category,dpi,scale,mirror\n\"/d/a.png\",3,600,0.5,\n");
    // %2, %1 and %5 in the path come out unchanged, so the path must not be used as an arg()
    // template.
    QTest::newRow("a path with arg() markers stays as it is")
        << "/d/50%2 %1 %5.png" << 2 << SectionSide::kRight
        << QByteArray("file,category,dpi,scale,mirror\n\"/d/50%2 %1 %5.png\",2,600,0.5,1\n");
  }

  void oneRowManifest() {
    QFETCH(QString, path);
    QFETCH(int, category);
    QFETCH(SectionSide, side);
    QFETCH(QByteArray, expected);
    // The dpi is fixed at 600 and the scale at "0.5", which is passed as text and written as it
    // is.
    QCOMPARE(OneRowManifest(path, category, 600, "0.5", side), expected);
  }

  // The dialog's choices, in order, and what the status line adds.
  void sideChoices() {
    // Choices 0 to 2 map to kAuto, kLeft and kRight, and the out-of-range indices -1 and 3 fall
    // back to kAuto.
    QCOMPARE(SideChoices(), QStringList({"Automatique", "Gauche", "Droite"}));
    const struct {
      int index;
      SectionSide side;
      int category;
      const char* asked;
    } kRows[] = {
        {0, SectionSide::kAuto, 2, ""},
        {1, SectionSide::kLeft, 2, ", coupe donnée à gauche"},
        {2, SectionSide::kRight, 1, ", coupe donnée à droite"},
        {2, SectionSide::kRight, 3, ""},
        {-1, SectionSide::kAuto, 2, ""},
        {3, SectionSide::kAuto, 2, ""},
    };
    for (const auto& row : kRows) {
      const QByteArray name =
          QByteArray::number(row.index) + "/" + QByteArray::number(row.category);
      // All cases run in one loop, so the message built from index and category tells which one
      // failed.
      QVERIFY2(SideOfChoice(row.index) == row.side, name);
      // SideAsked adds text only for a given side outside category 3, and that text names the
      // side.
      QCOMPARE(SideAsked(SideOfChoice(row.index), row.category), QString::fromUtf8(row.asked));
    }
  }

  // VolumeText takes the number after "Volume : " in the tool's results text, keeping an exponent
  // as written, and returns an empty string when there is no volume line.
  void volumeText_data() {
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("expected");
    QTest::newRow("category 3") << "Volume : 12.5 cL\nHauteur  : 8.3 cm\n"
                                << "12.5";
    QTest::newRow("exponent") << "Volume : 1.2e-05 cL\n"
                              << "1.2e-05";
    QTest::newRow("no volume") << "Hauteur  : 8.3 cm\n"
                               << "";
  }

  void volumeText() {
    QFETCH(QString, results);
    QFETCH(QString, expected);
    QCOMPARE(VolumeText(results), expected);
  }
};

}  // namespace
}  // namespace orvello

// QTEST_GUILESS_MAIN creates only a QCoreApplication, and the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(orvello::CalcTest)
#include "Calc_test.moc"
