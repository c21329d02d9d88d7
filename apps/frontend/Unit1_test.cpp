/*
 * Drives the main window end to end under Qt Test, one private slot per behaviour, with `_data`
 * slots supplying table rows to the slot of the same name. Each test builds a fresh `Window`,
 * points the global `chemin_appli` at a temporary `ProgramDir` and writes small shell scripts
 * there under the tool names the form launches. It then runs the form through `RunThroughDialog`
 * or `StartThroughDialog`. Afterwards it checks the shared globals (`ze_bitmap`, `draw_bitmap`,
 * `ze_jpeg`, `chemin_image`, `cancel`), the labels, memos, buttons and session table. The scripts
 * must be written and `chemin_appli` set before the dialog is driven, since the run looks for its
 * programs there. `ShowEarlier` is used first where a test must prove that a later run clears or
 * keeps an earlier display.
 */
#include "Unit1.h"

#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QScrollBar>
#include <QtTest>
#include <cerrno>

#include "FormTesting.h"

// Registers `SectionSide` with the meta-type system so it can be a column type in
// `QTest::addColumn` and be read back with `QFETCH` in `sideReachesBatch`.
Q_DECLARE_METATYPE(orvello::SectionSide)

namespace orvello {
namespace {

using testing::ProgramDir;
using testing::RunThroughDialog;
using testing::StartThroughDialog;

// Returns a one-colour image of `size`.
QImage Plain(QSize size, Qt::GlobalColor colour) {
  // `Format_RGB32` has no alpha channel, so the filled image is fully opaque and a painted pixel
  // compares equal to `QColor(colour)` in `PaintedAt`.
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Returns the colour painted at `point` of the paint box of `form`.
QColor PaintedAt(TForm1& form, QPoint point) {
  // Grabs what the paint box actually renders, so `point` is in paint-box coordinates: at a zoom
  // below the size needed to paint, the result is the widget background rather than the image
  // colour.
  return form.PaintBox1->grab().toImage().pixelColor(point);
}

// The window of one test, showing what an earlier run could have left.
struct Window : testing::Window {
  // Shows `image` at the current zoom and `results` in the memo.
  void ShowEarlier(const QImage& image, const QString& results) {
    // Sets the full-size global image directly, as a finished run would leave it, then rebuilds
    // `draw_bitmap` at the track bar's current zoom. This gives a later failing or cancelled run
    // something visible to clear.
    ze_bitmap = image;
    form.TrackBar1Change();
    form.Memo1->setPlainText(results);
  }
};

// A tool that writes its arguments, one a line, into "args.txt" and its
// working directory into "cwd.txt" in its own folder, copies "source.jpg"
// of its own folder to "eau.jpg" and writes a two-line results file in its
// working directory.
constexpr char kEchoTool[] =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "printf '%s\\n' \"$@\" > \"$here/args.txt\"\n"
    "pwd -P > \"$here/cwd.txt\"\n"
    "cp \"$here/source.jpg\" eau.jpg\n"
    "printf 'Volume : 1 cL\\nHauteur  : 2 cm\\n' > results.txt\n";

// Returns the files under `folder`, with their sizes, to tell whether a run
// wrote anything there.
QStringList Listing(const QString& folder) {
  QStringList files;
  // Hidden entries and subdirectories are included so that any file a run drops, even a dotfile or
  // a nested folder, changes the listing. The size of each entry is appended so that rewriting an
  // existing file changes it too.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    files << it.filePath() + " " + QString::number(it.fileInfo().size());
  }
  // Sorted so that comparing two listings does not depend on the iterator's order.
  files.sort();
  return files;
}

// A tool that copies "results.src" of its own folder to its results file
// and "source.jpg" to its water image.
constexpr char kCopyTool[] =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "cp \"$here/source.jpg\" eau.jpg\n"
    "cp \"$here/results.src\" results.txt\n";

// Returns an orvello-batch that copies its manifest to "manifest.csv" in
// its own folder and writes the results.json whose one drawing has the keys
// `drawing` (JSON members, without braces); an empty `drawing` gives a
// batch that fails without writing anything.
QByteArray FakeBatch(const QByteArray& drawing) {
  // An empty `drawing` yields a script that exits with status 2 and writes no `results.json`,
  // which the form must treat as a failed profile measurement.
  if (drawing.isEmpty()) return "#!/bin/sh\nexit 2\n";
  // The script accepts only the call layout `<manifest> --out <folder> -q`, where `$1` is the
  // manifest, `$3` the output folder, and `$2`/`$4` the fixed flags. Any other layout exits 2, so
  // a passing test shows the form called it that way. The quoted heredoc delimiter `'JSON'` stops
  // the shell from expanding anything inside the JSON text.
  return "#!/bin/sh\n"
         "[ \"$2\" = --out ] && [ \"$4\" = -q ] || exit 2\n"
         "cp \"$1\" \"$(dirname \"$0\")/manifest.csv\"\n"
         "mkdir -p \"$3\"\n"
         "cat > \"$3/results.json\" <<'JSON'\n"
         "{\"drawings\": [{" +
         drawing + "}]}\nJSON\n";
}

// Returns the mirror field of the one-row manifest `manifest`.
QString MirrorOf(const QByteArray& manifest) {
  const QList<QByteArray> lines = manifest.split('\n');
  // Needs a header line ending in `,mirror` and at least one more line. Otherwise it returns a
  // sentence that can never equal the expected "", "0" or "1", so the comparison fails visibly.
  if (lines.size() < 2 || !lines[0].endsWith(",mirror")) return "no mirror column";
  // Takes the text after the last comma of the first data row, so `mirror` must be the last
  // column. For example, `"/d/vase %2.png",2,300,1,0` gives "0", and a row ending in `0.5,` gives
  // "".
  return QString::fromUtf8(lines[1].mid(lines[1].lastIndexOf(',') + 1));
}

// The results file of a krater's tool, and its profile measurement with the
// section found right of the axis: the tool's capacity lies far outside the
// profile's range.
constexpr char kKraterResults[] =
    "Volume : 1640.07 cL\nHauteur du liquide : 0.097 cm\nHauteur totale : 26.5 cm\n";
// The drawing's keys for `FakeBatch`: a measured profile of 1371.2 cL within 1350.5 to 1392 cL
// with confidence "ok", found on the right of the drawing. The tool's 1640.07 cL in
// `kKraterResults` lies well above that range.
constexpr char kKraterProfile[] =
    "\"category\": 2, \"mirror\": true, \"refined_status\": \"measured\","
    " \"refined_capacity_cl\": 1371.2, \"refined_capacity_low_cl\": 1350.5,"
    " \"refined_capacity_high_cl\": 1392, \"refined_liquid_height_cm\": 24.31,"
    " \"refined_total_height_cm\": 26.5, \"refined_opening_cm\": 18.66,"
    " \"confidence\": \"ok\", \"warnings\": \"\", \"side\": \"right\","
    " \"side_source\": \"drawing\", \"side_evidence\": \"\"";

// Each test constructs its own `Window` and `ProgramDir` on the stack, so window state and
// temporary files end with the slot. The globals such as `chemin_appli` and `ze_bitmap` are
// reassigned by each test that relies on them.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Checks the state before any run: start zoom 20 on a 0–100 bar, an empty read-only memo, a
  // 105×105 paint box, the overlay choice disabled, "Annuler" disabled, and an empty session table
  // with one column per `SessionColumns()` entry.
  void startUp() {
    Window window;
    TForm1& form = window.form;
    QCOMPARE(form.windowTitle(), "Orvello");
    QCOMPARE(form.size(), QSize(1161, 661));
    QCOMPARE(form.Label1->text(), "Zoom : 20 %");
    QCOMPARE(form.TrackBar1->value(), 20);
    QCOMPARE(form.TrackBar1->minimum(), 0);
    QCOMPARE(form.TrackBar1->maximum(), 100);
    QCOMPARE(form.TrackBar1->pageStep(), 2);
    QCOMPARE(form.Memo1->toPlainText(), QString());
    QVERIFY(form.Memo1->isReadOnly());
    QCOMPARE(form.PaintBox1->size(), QSize(105, 105));
    QCOMPARE(form.ScrollBox1->verticalScrollBar()->singleStep(), 8);
    // The program folder ends with "/", which is why the tests append file names such as
    // `dir.Path() + "source.jpg"` without a separator.
    QCOMPARE(chemin_appli, QCoreApplication::applicationDirPath() + "/");
    QVERIFY(!form.Form2->isVisible());
    QVERIFY(draw_bitmap.isNull());
    QCOMPARE(form.Label3->text(), "Aucune mesure affichée");
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(!form.Button2->isEnabled());
    QCOMPARE(form.Button2->text(), "Annuler");
    QCOMPARE(form.Button3->text(), "Ajuster");
    QVERIFY(form.RadioButton1->isChecked());
    QVERIFY(!form.RadioButton2->isEnabled());
    QCOMPARE(form.StringGrid1->rowCount(), 0);
    QCOMPARE(form.StringGrid1->columnCount(), SessionColumns().size());
  }

  // The water image scales from its own size; a zoomed image of 10 pixels
  // or less is not painted and the paint box keeps its size.
  void zoomSizes_data() {
    // The rows pin down rounding: 101×41 at 50 % is 50.5×20.5 and gives 50×20, while 103×43 gives
    // 51.5×21.5 and becomes 52×22. Halves therefore go to the even neighbour. At 20 %, 1919×1696
    // is 383.8×339.2 and gives 384×339.
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("position");
    QTest::addColumn<QSize>("drawn");
    QTest::addColumn<QSize>("box");
    QTest::newRow("101 px at 50 %") << QSize(101, 41) << 50 << QSize(50, 20) << QSize(50, 20);
    QTest::newRow("103 px at 50 %") << QSize(103, 43) << 50 << QSize(52, 22) << QSize(52, 22);
    QTest::newRow("start zoom") << QSize(1919, 1696) << 20 << QSize(384, 339) << QSize(384, 339);
    QTest::newRow("100 %: own size")
        << QSize(333, 222) << 100 << QSize(333, 222) << QSize(333, 222);
    // At 0 % nothing is drawn and the paint box keeps its initial 105×105 size.
    QTest::newRow("0 %") << QSize(2000, 1000) << 0 << QSize(0, 0) << QSize(105, 105);
    // 50×500 at 20 % is 10×100: 10 pixels wide is not painted, and the box keeps its size.
    QTest::newRow("10 px wide") << QSize(50, 500) << 20 << QSize(10, 100) << QSize(105, 105);
    // 55×5 at 20 % is 11×1. This is painted and the box shrinks to it, so a 1-pixel height alone
    // does not hide the image.
    QTest::newRow("11 px wide") << QSize(55, 5) << 20 << QSize(11, 1) << QSize(11, 1);
  }

  void zoomSizes() {
    QFETCH(QSize, image);
    QFETCH(int, position);
    QFETCH(QSize, drawn);
    QFETCH(QSize, box);
    Window window;
    // The image is set before the zoom changes so the rescale uses it as its source.
    ze_bitmap = Plain(image, Qt::red);
    window.form.TrackBar1->setValue(position);
    // Called explicitly because `setValue(20)` in the "start zoom" row equals the bar's current
    // value, and a slider emits no change signal when its value does not move.
    window.form.TrackBar1Change();
    QCOMPARE(window.form.Label1->text(), ZoomLabel(position));
    QCOMPARE(draw_bitmap.size(), drawn);
    QCOMPARE(window.form.PaintBox1->size(), box);
    // Zooming never alters the full-size image; `draw_bitmap` is the only scaled copy.
    QCOMPARE(ze_bitmap.size(), image);
  }

  // Zooming always rescales from the full-size image, also after 0 %.
  void zoomBackFromNothing() {
    Window window;
    window.ShowEarlier(Plain(QSize(200, 100), Qt::red), QString());
    // Here the change goes through the track bar's signal. At 0 % `draw_bitmap` is emptied, but
    // the box keeps the 40×20 it had at 20 % (200×0.2 by 100×0.2).
    window.form.TrackBar1->setValue(0);
    QVERIFY(draw_bitmap.isNull());
    QCOMPARE(window.form.PaintBox1->size(), QSize(40, 20));
    // Going back to 100 % still yields the full 200×100, which shows the scale starts from
    // `ze_bitmap` and not from the emptied `draw_bitmap`.
    window.form.TrackBar1->setValue(100);
    QCOMPARE(draw_bitmap.size(), QSize(200, 100));
    QCOMPARE(window.form.PaintBox1->size(), QSize(200, 100));
    QCOMPARE(window.form.Label1->text(), "Zoom : 100 %");
  }

  void painting_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("painted");
    // For the 200-pixel image, 6 % is 12 pixels and is painted, while 5 % is exactly 10 pixels and
    // is not.
    QTest::newRow("100 %") << 100 << true;
    QTest::newRow("6 %: 12 px wide") << 6 << true;
    QTest::newRow("5 %: 10 px wide") << 5 << false;
    QTest::newRow("0 %") << 0 << false;
  }

  void painting() {
    QFETCH(int, position);
    QFETCH(bool, painted);
    Window window;
    window.form.show();
    // The image is set without a rescale; every row's position differs from the start value 20, so
    // `setValue` always emits and triggers the rescale.
    ze_bitmap = Plain(QSize(200, 200), Qt::red);
    window.form.TrackBar1->setValue(position);
    // Point (5, 5) lies inside even the 12-pixel image, so it reads red exactly when the image is
    // painted.
    QCOMPARE(PaintedAt(window.form, QPoint(5, 5)) == QColor(Qt::red), painted);
  }

  // One notch moves the view by the 8-pixel line increment; the view never
  // scrolls past the image's top or bottom.
  void wheelSteps_data() {
    // Wheel deltas are in eighths of a degree, 120 per notch. A positive delta turns away from the
    // user and scrolls up. Partial deltas accumulate: two −60 events make one 8-pixel step, a
    // single −60 makes none. Four pixels above the bottom, one notch moves only 4.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("moved");
    QTest::newRow("top, away from the user") << "top" << QList<int>{120} << 0;
    QTest::newRow("top, toward the user") << "top" << QList<int>{-120} << 8;
    QTest::newRow("top, two notches at once") << "top" << QList<int>{-240} << 16;
    QTest::newRow("top, two half notches") << "top" << QList<int>{-60, -60} << 8;
    QTest::newRow("top, half a notch") << "top" << QList<int>{-60} << 0;
    QTest::newRow("bottom, toward the user") << "bottom" << QList<int>{-120} << 0;
    QTest::newRow("bottom, away from the user") << "bottom" << QList<int>{120} << -8;
    QTest::newRow("4 px above the bottom, toward the user")
        << "near bottom" << QList<int>{-120} << 4;
  }

  void wheelSteps() {
    QFETCH(QString, start);
    QFETCH(QList<int>, deltas);
    QFETCH(int, moved);
    Window window;
    window.form.show();
    window.ShowEarlier(Plain(QSize(300, 4000), Qt::blue), QString());
    // At 100 % the 300×4000 image is drawn at full size, far taller than the view.
    window.form.TrackBar1->setValue(100);
    QScrollBar* bar = window.form.ScrollBox1->verticalScrollBar();
    // Ensures the view really scrolls, so "top", "bottom" and "near bottom" are three different
    // start positions.
    QVERIFY(bar->maximum() > 100);
    // "near bottom" starts 4 pixels above the maximum, so a full 8-pixel step must be clamped to
    // 4.
    const int from = start == "top" ? 0 : start == "bottom" ? bar->maximum() : bar->maximum() - 4;
    bar->setValue(from);
    QWidget* viewport = window.form.ScrollBox1->viewport();
    for (int delta : deltas) {
      // The event carries the Shift modifier. The checks require a plain vertical line step with
      // the horizontal bar left at 0.
      QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                        QPoint(0, delta), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase,
                        false);
      QCoreApplication::sendEvent(viewport, &event);
    }
    QCOMPARE(bar->value(), from + moved);
    QCOMPARE(window.form.ScrollBox1->horizontalScrollBar()->value(), 0);
  }

  // A tool that cannot start, fails, crashes, or leaves no results or an
  // unreadable water image is told once, and nothing of the earlier run
  // stays shown.
  void failedRunClearsDisplay_data() {
    // For the rows below, the message is the one warning expected. `message_is_prefix` rows only
    // fix the start, because the form adds further text after it.
    QTest::addColumn<QByteArray>("tool");  // empty: no tool at all
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("message");  // %1: the program folder, %2: the run's
    QTest::addColumn<bool>("message_is_prefix");
    // A first output line that every failing script below shares, so each row shows that this line
    // is not what gets reported.
    const QByteArray version = "#!/bin/sh\necho 'opencv version : 4.6'\n";
    const QByteArray results = "printf 'Volume : 1 cL\\n' > results.txt\n";
    QTest::newRow("no tool") << QByteArray() << false << "Impossible de lancer %1orvelloCMD3"
                             << false;
    // The file exists but without execute permission, which must give the same "cannot start"
    // message as no file at all.
    QTest::newRow("tool not executable")
        << version << false << "Impossible de lancer %1orvelloCMD3" << false;
    QTest::newRow("status 1 with its message")
        << version +
               "echo 'Erreur ! Impossible de déterminer la ligne médiane !'\n"
               "exit 1\n"
        << true << "Erreur ! Impossible de déterminer la ligne médiane !" << false;
    // The script echoes `$1`, the drawing path, so the expected text proves the tool's own last
    // message is reported with the path it was given.
    QTest::newRow("status 255, unreadable drawing")
        << version + "echo \"Cannot read the image: $1\"\nexit 255\n"
        << true << "Cannot read the image: /d/vase.tiff" << false;
    // A script with no output yields a message built from the tool's full path and its exit status
    // 3.
    QTest::newRow("status 3, silent") << QByteArray("#!/bin/sh\nexit 3\n") << true
                                      << QString::fromUtf8(
                                             "%1orvelloCMD3 s'est terminé "
                                             "avec le code 3")
                                      << false;
    // Results are written before the crash, yet the crash wins: it is reported by signal number
    // and name instead of the last output line or the results.
    QTest::newRow("crash after the version line: a crash, not the last line")
        << version + results + "kill -SEGV $$\n"
        << true
        << "Erreur ! le programme de mesure s'est arrêté anormalement (signal 11, SIGSEGV) : "
           "%1orvelloCMD3"
        << false;
    QTest::newRow("aborted")
        << version + "kill -ABRT $$\n"
        << true
        << "Erreur ! le programme de mesure s'est arrêté anormalement (signal 6, SIGABRT) : "
           "%1orvelloCMD3"
        << false;
    QTest::newRow("status 0, no results")
        << version << true << "Impossible d'ouvrir le fichier \"%2/results.txt\". " << true;
    // `: >` creates an empty `results.txt`, which is reported as empty rather than unopenable.
    QTest::newRow("status 0, empty results")
        << version + ": > results.txt\n"
        << true << "Erreur ! Le fichier de résultats \"%2/results.txt\" est vide." << false;
    QTest::newRow("status 0, no water image")
        << version + results << true << "Impossible d'ouvrir le fichier \"%2/eau.jpg\". " << true;
    // The water image exists but holds text, so it opens but cannot be decoded as an image.
    QTest::newRow("status 0, water image not a JPEG")
        << version + results + "echo 'pas une image' > eau.jpg\n"
        << true << "Impossible de lire l'image \"%2/eau.jpg\". " << true;
  }

  void failedRunClearsDisplay() {
    QFETCH(QByteArray, tool);
    QFETCH(bool, executable);
    QFETCH(QString, message);
    QFETCH(bool, message_is_prefix);
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    // For the "no tool" row no file is written at all.
    if (!tool.isEmpty()) dir.Write("orvelloCMD3", tool, executable);
    window.ShowEarlier(Plain(QSize(300, 200), Qt::green), "Volume : 5 cL");
    window.form.TrackBar1->setValue(50);

    // Only picture and category are given, so the dialog's defaults apply: 300 ppp and scale 1, as
    // the expected status line shows.
    RunThroughDialog(window.form, window.prompts, {.picture = "/d/vase.tiff", .category = 3});

    QCOMPARE(window.prompts.warned.size(), 1);
    // `dir.Path()` already ends with "/", so "%1orvelloCMD3" becomes the tool's full path. "%2" is
    // the run's own folder, where the results and water image are looked for.
    const QString expected =
        QString(message).replace("%1", dir.Path()).replace("%2", window.form.RunFolder());
    const QString& warned = window.prompts.warned.front();
    if (message_is_prefix) {
      // The warning must start with the expected text and be strictly longer, so the form's added
      // explanation is present.
      QVERIFY2(warned.startsWith(expected) && warned.size() > expected.size(), qPrintable(warned));
    } else {
      QCOMPARE(warned, expected);
    }
    // A failure produces exactly one warning and no informational message.
    QVERIFY(window.prompts.told.isEmpty());
    QVERIFY(ze_bitmap.isNull());
    QVERIFY(draw_bitmap.isNull());
    QVERIFY(ze_jpeg.isEmpty());
    QCOMPARE(window.form.Memo1->toPlainText(), QString());
    QCOMPARE(window.form.Memo2->toPlainText(), QString());
    QCOMPARE(window.form.Label6->text(), QString());
    QCOMPARE(window.form.Label7->text(), QString());
    QCOMPARE(window.form.windowTitle(), "Orvello");
    QCOMPARE(window.form.Label3->text(),
             "Échec de la mesure : vase.tiff, 300 ppp, échelle 1, catégorie 3 ; rien n'est "
             "affiché.");
    QCOMPARE(window.form.Label1->text(), "Zoom : 50 %");
    QCOMPARE(window.form.Session().size(), 1);
    // The session keeps a row for the failed run, whose state is "échec : " followed by the exact
    // warning text.
    QCOMPARE(window.form.Session().front().state, "échec : " + warned);
    QVERIFY(window.form.Button1->isEnabled());
    QVERIFY(!window.form.Button2->isEnabled());
  }

  // A failing run after a good one leaves nothing of the good one: image,
  // values, title and status line all say that the last run failed.
  void failureAfterSuccessClears_data() {
    QTest::addColumn<QString>("failure");  // the tool's script when the drawing is "bad"
    QTest::newRow("median line not found")
        << "echo 'Erreur ! Impossible de déterminer la ligne médiane !'; exit 1";
    QTest::newRow("not an image") << "echo \"Cannot read the image: $1\"; exit 255";
    QTest::newRow("crash") << "kill -SEGV $$";
    QTest::newRow("no water image") << "printf 'Volume : 3 cL\\n' > results.txt; exit 0";
  }

  void failureAfterSuccessClears() {
    QFETCH(QString, failure);
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    // The tool runs `failure` only when its first argument contains "bad", then continues with
    // `kEchoTool` from byte 10. Byte 10 is just past the 10-character `#!/bin/sh\n`, so the good
    // path behaves exactly like the echo tool. The "no water image" row exits 0 after writing
    // results but before the copy.
    dir.Write("orvelloCMD2",
              "#!/bin/sh\ncase \"$1\" in *bad*) " + failure.toUtf8() + ";; esac\n" +
                  QByteArray(kEchoTool).mid(10),
              true);

    // The first run must succeed completely so the second run has a full display to clear.
    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/bon.png", .resolution = "600", .category = 1});
    QCOMPARE(window.prompts.warned, QStringList());
    QCOMPARE(ze_bitmap.size(), QSize(120, 80));
    QCOMPARE(window.form.windowTitle(), "Orvello - bon.png, 600 ppp, échelle 1, catégorie 1");
    QVERIFY(window.form.Label3->text().startsWith(
        "Affiché : bon.png, 600 ppp, échelle 1, catégorie 1 (120 × 80 pixels)"));

    // No batch program was written, so even a successful run reports the profile as unavailable.
    QCOMPARE(window.form.Label6->text(),
             "Mesure du profil indisponible : les valeurs de l'outil ne sont pas vérifiées.");

    // The path contains "bad", so the script's failure branch runs this time.
    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/bad.png", .resolution = "300", .category = 1});
    QCOMPARE(window.prompts.warned.size(), 1);
    QVERIFY(ze_bitmap.isNull());
    QVERIFY(draw_bitmap.isNull());
    QCOMPARE(window.form.Memo1->toPlainText(), QString());
    QCOMPARE(window.form.Label6->text(), QString());
    QCOMPARE(window.form.windowTitle(), "Orvello");
    QVERIFY2(window.form.Label3->text().startsWith(
                 "Échec de la mesure : bad.png, 300 ppp, échelle 1, catégorie 1"),
             qPrintable(window.form.Label3->text()));
    // The failed run adds a second session row and leaves the first run's row unchanged.
    QCOMPARE(window.form.Session().size(), 2);
    // Measured by the tool; without orvello-batch nothing checks it.
    QCOMPARE(window.form.Session()[0].state, "mesuré par l'outil, profil indisponible");
    // "1" is read from the echo tool's "Volume : 1 cL" line.
    QCOMPARE(window.form.Session()[0].tool_capacity_cl, "1");
    QVERIFY(window.form.Session()[1].state.startsWith("échec : "));
    QCOMPARE(window.form.Session()[1].tool_capacity_cl, QString());
  }

  // The water image is read with the pixel limit of the tools, not the
  // image reader's default allocation limit: a plate scanned at 600 dpi is
  // shown.
  void largeWaterImage_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("A4 at 600 dpi") << QSize(4961, 7016);
    QTest::newRow("A3 at 600 dpi") << QSize(7016, 9921);
  }

  void largeWaterImage() {
    QFETCH(QSize, size);
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    {
      // 4961×7016 is about 34.8 million pixels and 7016×9921 about 69.6 million, the sizes the
      // water image must load at.
      QImage water(size, QImage::Format_RGB32);
      water.fill(Qt::white);
      // Draws a blue line through a white image, so the saved image is not a single uniform
      // colour.
      for (int y = size.height() / 4; y < size.height() / 2; ++y) {
        water.setPixel(size.width() / 3, y, qRgb(0, 0, 255));
      }
      // Quality 50 keeps the JPEG file on disk small; only the decoded size matters here.
      QVERIFY(water.save(dir.Path() + "source.jpg", "jpeg", 50));
    }
    dir.Write("orvelloCMD3", kEchoTool, true);

    RunThroughDialog(window.form, window.prompts, {.picture = "/d/planche.tif", .category = 3});

    QCOMPARE(window.prompts.warned, QStringList());
    QCOMPARE(ze_bitmap.size(), size);
    // The displayed copy is computed at the start zoom of 20 %.
    QCOMPARE(draw_bitmap.size(), ZoomSize(size, 20));
    QVERIFY(window.form.Label3->text().contains(
        QStringLiteral("(%1 × %2 pixels)").arg(size.width()).arg(size.height())));
  }

  // An installed copy: the program folder cannot be written, the tool runs
  // in a fresh folder of the user's and nothing is written beside it.
  void readOnlyProgramFolder() {
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    // The echo tool, but writing its arguments into its working folder.
    dir.Write("orvelloCMD3",
              "#!/bin/sh\n"
              "pwd -P > cwd.txt\n"
              "cp \"$(dirname \"$0\")/source.jpg\" eau.jpg\n"
              "printf 'Volume : 1 cL\\n' > results.txt\n",
              true);
    const QStringList before = Listing(dir.Path());
    QFile folder(QDir(dir.Path()).absolutePath());
    const QFileDevice::Permissions permissions = folder.permissions();
    // Leaves only read and execute for owner, group and others, so the tool can still be run from
    // the folder but nothing can be created in it.
    QVERIFY(folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                  QFileDevice::ReadOther | QFileDevice::ExeOther));

    RunThroughDialog(window.form, window.prompts, {.picture = "/d/vase.tiff", .category = 3});
    const QString run_folder = window.form.RunFolder();
    QFile cwd(run_folder + "/cwd.txt");
    // Read here, before the next run, because the next run removes this folder.
    const bool cwd_read = cwd.open(QIODevice::ReadOnly);
    const QString tool_folder = QString::fromUtf8(cwd.readAll()).trimmed();
    // Write permission is restored before any check, so a failing check (which returns early)
    // cannot leave a folder that the temporary directory's cleanup cannot delete.
    QVERIFY(folder.setPermissions(permissions));

    QCOMPARE(window.prompts.warned, QStringList());
    QCOMPARE(ze_bitmap.size(), QSize(120, 80));
    QCOMPARE(window.form.Memo1->toPlainText(), "Volume : 1 cL");
    QCOMPARE(Listing(dir.Path()), before);
    QVERIFY(cwd_read);
    // Compared with the canonical path because `pwd -P` resolves symbolic links.
    QCOMPARE(tool_folder, QDir(run_folder).canonicalPath());
    QVERIFY2(run_folder.startsWith(RunsBase() + "/mesure-"), qPrintable(run_folder));

    // The next run gets a fresh folder; the earlier one is gone.
    RunThroughDialog(window.form, window.prompts, {.picture = "/d/vase.tiff", .category = 3});
    // Each run gets its own folder under `RunsBase()`, and the previous run's folder is deleted.
    QVERIFY(window.form.RunFolder() != run_folder);
    QVERIFY(!QFileInfo::exists(run_folder));
  }

  // During a run the window stays alive: "Nouvelle image" cannot start a
  // second run, the elapsed time shows, and Escape (or "Annuler") ends the
  // tool's process; nothing of the cancelled run is shown.
  void cancelEndsTool_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("Annuler") << false;
  }

  void cancelEndsTool() {
    QFETCH(bool, escape);
    Window window;
    window.form.show();
    ProgramDir dir;
    chemin_appli = dir.Path();
    // A tool that never ends: it notes its process id, then waits forever.
    dir.Write("orvelloCMD3", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 100000\n",
              true);
    window.ShowEarlier(Plain(QSize(300, 200), Qt::green), "Volume : 5 cL");

    StartThroughDialog(window.form, window.prompts, {.picture = "/d/vase.tiff", .category = 3});
    QVERIFY(window.form.Running());
    // The shell creates the file before it writes the number: wait for the
    // whole line.
    const auto written_pid = [&dir] {
      QFile pid_file(dir.Path() + "pid");
      if (!pid_file.open(QIODevice::ReadOnly)) return pid_t(0);
      const QByteArray line = pid_file.readAll();
      return line.endsWith('\n') ? pid_t(line.trimmed().toInt()) : pid_t(0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(written_pid() > 0, 60'000);
    const pid_t pid = written_pid();
    // While running, "Nouvelle image" is disabled, "Annuler" is enabled, the elapsed-time label
    // and progress bar show, and the earlier display is already cleared.
    QVERIFY(!window.form.Button1->isEnabled());
    QVERIFY(window.form.Button2->isEnabled());
    QVERIFY(window.form.Label4->text().startsWith("Mesure en cours : "));
    QVERIFY(window.form.ProgressBar1->isVisible());
    QVERIFY(ze_bitmap.isNull());
    QCOMPARE(window.form.Memo1->toPlainText(), QString());
    // Input during the run starts nothing.
    QProcess* running = window.form.RunningProcess();
    window.form.Button1Click();
    QTest::mouseClick(window.form.Button1, Qt::LeftButton);
    QVERIFY(!window.form.Form2->isVisible());
    QCOMPARE(window.form.RunningProcess(), running);

    // The spy is attached before the cancel is triggered, so a `RunEnded` emitted during the key
    // or click handling is still counted.
    QSignalSpy ended(&window.form, &TForm1::RunEnded);
    if (escape) {
      // Key events go to the focused widget, so the window is made active first and Escape is sent
      // to whatever holds focus, falling back to the form.
      QApplication::setActiveWindow(&window.form);
      QVERIFY(QTest::qWaitForWindowActive(&window.form));
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus != nullptr ? focus : &window.form, Qt::Key_Escape);
    } else {
      QTest::mouseClick(window.form.Button2, Qt::LeftButton);
    }
    QVERIFY(ended.wait(60'000));
    QVERIFY(!window.form.Running());
    // Signal 0 only tests whether the process exists. −1 with `ESRCH` means the sleeping process
    // has ended and been reaped.
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
    QCOMPARE(window.prompts.warned, QStringList());
    QVERIFY(ze_bitmap.isNull());
    // The status line names the cancelled drawing and its settings, and the session row is marked
    // "annulé" rather than failed.
    QCOMPARE(window.form.Label3->text(),
             "Mesure annulée : vase.tiff, 300 ppp, échelle 1, catégorie 3");
    QCOMPARE(window.form.Session().back().state, "annulé");
    QVERIFY(window.form.Button1->isEnabled());
    QVERIFY(!window.form.Button2->isEnabled());
    QVERIFY(!window.form.ProgressBar1->isVisible());
  }

  // The profile measurement of orvello-batch shows beside the tool's
  // results when its results carry it, and the picture switches between
  // the water image and the overlay; without it the profile is said to be
  // unavailable.
  void profileMeasure_data() {
    QTest::addColumn<QByteArray>("batch");  // empty: no orvello-batch
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("overlay");
    QTest::addColumn<QString>("capacity");
    // Shared head of the batch scripts that succeed. Beyond `FakeBatch`, it also copies
    // `overlay.png` into the output folder. Each row appends its JSON and the closing `JSON` line.
    const QByteArray write_json =
        "#!/bin/sh\n"
        "[ \"$2\" = --out ] && [ \"$4\" = -q ] || exit 2\n"
        "cp \"$1\" \"$(dirname \"$0\")/manifest.csv\"\n"
        "mkdir -p \"$3\"\n"
        "cp \"$(dirname \"$0\")/overlay.png\" \"$3/overlay.png\"\n"
        "cat > \"$3/results.json\" <<'JSON'\n";
    QTest::newRow("no batch") << QByteArray() << "Mesure du profil indisponible." << false << "";
    // A `results.json` without the `refined_*` keys counts as no profile measurement.
    QTest::newRow("batch without the profile keys")
        << write_json + "{\"drawings\": [{\"file\": \"x\", \"capacity_cl\": 1}]}\nJSON\n"
        << "Mesure du profil indisponible." << false << "";
    QTest::newRow("batch that fails")
        << QByteArray("#!/bin/sh\nexit 2\n") << "Mesure du profil indisponible." << false << "";
    // Shows the display formatting: 48.61 becomes "48,6" and 49.31 becomes "49,3" (comma decimals,
    // one place), confidence "ok" reads "bonne", and the "open-outline" warning is given in words.
    // The session row keeps the raw "48.61".
    QTest::newRow("profile measured")
        << write_json +
               "{\"drawings\": [{\"file\": \"x\", \"refined_status\": \"measured\","
               " \"refined_capacity_cl\": 48.61, \"refined_capacity_low_cl\": 47.9,"
               " \"refined_capacity_high_cl\": 49.31, \"confidence\": \"ok\","
               " \"warnings\": \"open-outline\", \"overlay_image\": \"overlay.png\"}]}\nJSON\n"
        << "État : mesuré\nCapacité : 48,6 cL (de 47,9 cL à 49,3 cL)\nConfiance : bonne\n"
           "Avertissements :\n- le contour a des lacunes qui ont été comblées"
        << true << "48.61";
  }

  void profileMeasure() {
    QFETCH(QByteArray, batch);
    QFETCH(QString, profile);
    QFETCH(bool, overlay);
    QFETCH(QString, capacity);
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    QVERIFY(Plain(QSize(60, 40), Qt::red).save(dir.Path() + "overlay.png"));
    // The category 2 tool is written under this name, matching `.category = 2` below.
    dir.Write("orvelloCMD", kEchoTool, true);
    if (!batch.isEmpty()) dir.Write("orvello-batch", batch, true);

    // The drawing name contains a comma and double quotes to exercise CSV quoting in the manifest,
    // and the scale "1:2" is given as a ratio.
    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/vase, \"1\".jpg", .scale = "1:2", .category = 2});

    QCOMPARE(window.prompts.warned, QStringList());
    QCOMPARE(window.form.Memo1->toPlainText(), "Volume : 1 cL\nHauteur  : 2 cm");
    QCOMPARE(window.form.Memo2->toPlainText(), profile);
    QCOMPARE(window.form.RadioButton2->isEnabled(), overlay);
    QVERIFY(window.form.RadioButton1->isChecked());
    QCOMPARE(ze_bitmap.size(), QSize(120, 80));
    QCOMPARE(window.form.Session().back().profile_capacity_cl, capacity);
    // Only the rows whose script copies the manifest are longer than 40 bytes. Both the empty row
    // and the 17-byte failing script are shorter.
    if (batch.size() > 40) {
      QFile manifest(dir.Path() + "manifest.csv");
      QVERIFY(manifest.open(QIODevice::ReadOnly));
      // The path field is quoted with its inner quotes doubled, "1:2" has become 0.5, the default
      // 300 dpi appears, and the mirror field is empty for a category 2 drawing with the side left
      // to the drawing.
      QCOMPARE(manifest.readAll(),
               "file,category,dpi,scale,mirror\n\"/d/vase, \"\"1\"\".jpg\",2,300,0.5,\n");
    }
    if (overlay) {
      // At 50 % the 60×40 overlay is drawn at 30×20. Switching back restores the 120×80 water
      // image as the full-size source.
      window.form.TrackBar1->setValue(50);
      window.form.RadioButton2->click();
      QCOMPARE(ze_bitmap.size(), QSize(60, 40));
      QCOMPARE(draw_bitmap.size(), QSize(30, 20));
      window.form.RadioButton1->click();
      QCOMPARE(ze_bitmap.size(), QSize(120, 80));
      QCOMPARE(window.form.Session().back().confidence, "bonne");
    }
  }

  // The side chosen in the dialog reaches the batch as the manifest's
  // mirror field, and the status line says when it was given.
  void sideReachesBatch_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<SectionSide>("side");
    QTest::addColumn<QString>("mirror");
    QTest::addColumn<QString>("described");
    // Mirror "0" means a section given on the left and "1" one given on the right. An
    // automatically found side, or any category 3 drawing, leaves the field empty.
    QTest::newRow("category 2, found on the drawing") << 2 << SectionSide::kAuto << ""
                                                      << "catégorie 2 (";
    QTest::newRow("category 2, given left") << 2 << SectionSide::kLeft << "0"
                                            << "catégorie 2, coupe donnée à gauche (";
    QTest::newRow("category 1, given right") << 1 << SectionSide::kRight << "1"
                                             << "catégorie 1, coupe donnée à droite (";
    QTest::newRow("category 3: no side") << 3 << SectionSide::kRight << ""
                                         << "catégorie 3 (";
  }

  void sideReachesBatch() {
    QFETCH(int, category);
    QFETCH(SectionSide, side);
    QFETCH(QString, mirror);
    QFETCH(QString, described);
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    // `ToolProgram` gives the tool path for the row's category, and only its file name is needed
    // to write the script into the folder.
    dir.Write(QFileInfo(ToolProgram(dir.Path(), category)).fileName(), kEchoTool, true);
    // The batch's results are the same for every row; only the manifest it receives and the status
    // line differ.
    dir.Write("orvello-batch", FakeBatch(kKraterProfile), true);

    // "%2" in the name: the status line and the manifest keep it as it is.
    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/vase %2.png", .category = category, .side = side});

    QCOMPARE(window.prompts.warned, QStringList());
    QFile manifest(dir.Path() + "manifest.csv");
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    const QByteArray written = manifest.readAll();
    // The literal "%2" in the file name must survive both the manifest and any string formatting
    // of the status line.
    QVERIFY2(written.contains("\"/d/vase %2.png\""), written.constData());
    QCOMPARE(MirrorOf(written), mirror);
    const QString label = window.form.Label3->text();
    QVERIFY2(label.startsWith("Affiché : vase %2.png, 300 ppp, échelle 1, " + described),
             qPrintable(label));
  }

  // The headline is the profile's: its value, range and confidence first,
  // what to heed beside it; the tool's results stay whole under "Valeurs
  // de l'outil", and a tool's value outside a confident profile's range is
  // marked. Without a profile measurement the headline says so.
  void headline_data() {
    QTest::addColumn<QByteArray>("profile");  // the drawing's keys; "" : the batch fails
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("details");  // a line of the profile's details; "" : none
    QTest::addColumn<QString>("state");
    // Tool value 1640.07 lies outside 1350.5 to 1392 with confidence "ok", so the tool's value is
    // flagged. Numbers use a narrow no-break space (U+202F) between thousands and one decimal
    // place, so 1392 shows as "1 392,0".
    QTest::newRow("tool and profile differ")
        << QByteArray(kKraterProfile)
        << QString::fromUtf8(
               "Capacité : 1\u202f371,2 cL (de 1\u202f350,5 cL à 1\u202f392,0 cL) ; confiance : "
               "bonne")
        << QString::fromUtf8(
               "La valeur de l'outil (1640,07 cL) est hors de la plage du profil (de "
               "1\u202f350,5 cL à 1\u202f392,0 cL) : ne la retenez pas.")
        << "Coupe : à droite (trouvée sur le dessin)"
        << "mesuré";
    // The given left side contradicts the drawing, so confidence becomes "à vérifier" and the
    // alert names the given side. The tool's 1640.07 lies within 1600 to 1680, so it is not
    // flagged.
    QTest::newRow("given side contradicts the drawing")
        << QByteArray(
               "\"category\": 2, \"mirror\": false, \"refined_status\": \"measured\","
               " \"refined_capacity_cl\": 1640.1, \"refined_capacity_low_cl\": 1600,"
               " \"refined_capacity_high_cl\": 1680, \"confidence\": \"check\","
               " \"warnings\": \"side-contradicts-drawing\", \"side\": \"left\","
               " \"side_source\": \"given\", \"side_evidence\": \"\"")
        << QString::fromUtf8(
               "Capacité : 1\u202f640,1 cL (de 1\u202f600,0 cL à 1\u202f680,0 cL) ; confiance : "
               "à vérifier")
        << "Attention : la coupe donnée à gauche contredit le dessin ; la mesure est à vérifier."
        << "- le côté indiqué pour la coupe n’est pas celui que montre le dessin"
        << "à vérifier : le côté indiqué pour la coupe n’est pas celui que montre le dessin";
    // A refused measurement has a null capacity; the refusal reason is shown as given in the
    // headline, the details and the session state.
    QTest::newRow("refused")
        << QByteArray(
               "\"refined_status\": \"refused\", \"refined_capacity_cl\": null,"
               " \"refined_refusal\": \"no floor found\", \"confidence\": \"check\","
               " \"warnings\": \"\"")
        << "Mesure du profil refusée : no floor found"
        << ""
        << "État : refusé (no floor found)"
        << "refusé : no floor found";
    // The batch fails, so the headline says the tool's values are unchecked and the row's profile
    // capacity stays empty.
    QTest::newRow("no profile measurement")
        << QByteArray()
        << "Mesure du profil indisponible : les valeurs de l'outil ne sont pas vérifiées."
        << ""
        << "Mesure du profil indisponible."
        << "mesuré par l'outil, profil indisponible";
  }

  void headline() {
    QFETCH(QByteArray, profile);
    QFETCH(QString, headline);
    QFETCH(QString, alert);
    QFETCH(QString, details);
    QFETCH(QString, state);
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    // The results file the copy tool will place in the run folder, so the tool's output is exactly
    // `kKraterResults`.
    dir.Write("results.src", kKraterResults);
    dir.Write("orvelloCMD", kCopyTool, true);
    dir.Write("orvello-batch", FakeBatch(profile), true);

    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/cratere.png", .resolution = "600", .category = 2});

    QCOMPARE(window.prompts.warned, QStringList());
    QCOMPARE(window.form.Label6->text(), headline);
    QCOMPARE(window.form.Label7->text(), alert);
    QVERIFY2(window.form.Memo2->toPlainText().split('\n').contains(details),
             qPrintable(window.form.Memo2->toPlainText()));
    // The tool's values, whole and under their own name.
    QCOMPARE(window.form.Label2->text(), "Mesures :");
    QCOMPARE(window.form.Label8->text(), "Valeurs de l'outil");
    // The memo holds the tool's results whole, with only the final newline dropped.
    QCOMPARE(window.form.Memo1->toPlainText() + "\n", QString::fromUtf8(kKraterResults));
    // The headline never carries the tool's capacity, even when the profile is missing.
    QVERIFY(!window.form.Label6->text().contains("1640"));
    const SessionRow& row = window.form.Session().back();
    QCOMPARE(row.state, state);
    QCOMPARE(row.tool_capacity_cl, "1640.07");
    // Only the first row's alert mentions the tool, so only that row gets the "outside the
    // profile's range" mark.
    QCOMPARE(row.tool_mark, alert.contains("outil") ? "hors de la plage du profil" : "");
    if (profile.isEmpty()) QCOMPARE(row.profile_capacity_cl, QString());
  }

  // "Annuler" during the profile measurement keeps the tool's values
  // under their own name and says that nothing checked them.
  void cancelProfile() {
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    dir.Write("orvelloCMD", kEchoTool, true);
    // The batch never ends, so the run stays in its profile phase until cancelled.
    dir.Write("orvello-batch", "#!/bin/sh\nexec sleep 100000\n", true);

    StartThroughDialog(window.form, window.prompts, {.picture = "/d/vase.png", .category = 2});
    // Waiting for this text ensures the tool has finished and its values are shown before the
    // cancel.
    QTRY_COMPARE_WITH_TIMEOUT(window.form.Label6->text(), "Mesure du profil en cours…", 60'000);
    QVERIFY(window.form.Running());
    QSignalSpy ended(&window.form, &TForm1::RunEnded);
    window.form.Button2Click();
    QVERIFY(ended.wait(60'000));

    QCOMPARE(window.prompts.warned, QStringList());
    QCOMPARE(window.form.Label6->text(),
             "Mesure du profil annulée : les valeurs de l'outil ne sont pas vérifiées.");
    // A cancelled profile is reported as cancelled, not as unavailable, both in the details and in
    // the session state.
    QCOMPARE(window.form.Memo2->toPlainText(), "Mesure du profil annulée.");
    QCOMPARE(window.form.Memo1->toPlainText(), "Volume : 1 cL\nHauteur  : 2 cm");
    QCOMPARE(window.form.Session().back().state, "mesuré par l'outil, profil annulé");
    QCOMPARE(window.form.Session().back().profile_capacity_cl, QString());
  }

  // The table's headline columns come from the profile, the tool's
  // capacity keeps its own column, and the saved CSV holds the same.
  void sessionTableFromProfile() {
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    dir.Write("results.src", kKraterResults);
    dir.Write("orvelloCMD", kCopyTool, true);
    dir.Write("orvello-batch", FakeBatch(kKraterProfile), true);
    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/cratere.png", .resolution = "600", .category = 2});
    // The batch is rewritten to fail before the second run, so the same drawing is recorded once
    // with and once without a profile.
    dir.Write("orvello-batch", FakeBatch(""), true);
    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/cratere.png", .resolution = "600", .category = 2});
    QCOMPARE(window.prompts.warned, QStringList());

    QTableWidget* grid = window.form.StringGrid1;
    QCOMPARE(grid->rowCount(), 2);
    QStringList titles;
    for (int column = 0; column < grid->columnCount(); ++column) {
      titles << grid->horizontalHeaderItem(column)->text();
    }
    QCOMPARE(titles, SessionColumns());
    const struct {
      const char* title;
      const char* first;   // the krater, profile measured
      const char* second;  // the same drawing, no profile measurement
    } kCells[] = {
        {"Coupe", "à droite (trouvée sur le dessin)", ""},
        {"Capacité profil (cL)", "1371,2", ""},
        {"Capacité profil basse (cL)", "1350,5", ""},
        {"Capacité profil haute (cL)", "1392", ""},
        {"Confiance", "bonne", ""},
        {"État", "mesuré", "mesuré par l'outil, profil indisponible"},
        {"Capacité outil (cL)", "1640,07", "1640,07"},
        {"Écart de l'outil", "hors de la plage du profil", ""},
    };
    for (const auto& cell : kCells) {
      const int column = static_cast<int>(titles.indexOf(QString::fromUtf8(cell.title)));
      QVERIFY2(column >= 0, cell.title);
      QCOMPARE(grid->item(0, column)->text(), QString::fromUtf8(cell.first));
      QCOMPARE(grid->item(1, column)->text(), QString::fromUtf8(cell.second));
    }

    // The answer the save prompt will give: the file to write and whether to use the French
    // spreadsheet form.
    window.prompts.table_file = {dir.Path() + "mesures.csv", false};
    window.form.Button4Click();
    QCOMPARE(window.prompts.warned, QStringList());
    QFile saved(dir.Path() + "mesures.csv");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // In the plain form the second row's state is quoted because it contains a comma, and empty
    // profile fields are left empty.
    QCOMPARE(saved.readAll(),
             QByteArray("Fichier,Catégorie,Résolution (ppp),Échelle,Coupe,Capacité profil (cL),"
                        "Capacité profil basse (cL),Capacité profil haute (cL),Confiance,État,"
                        "Capacité outil (cL),Écart de l'outil\r\n"
                        "/d/cratere.png,2,600,1,à droite (trouvée sur le dessin),1371.2,1350.5,"
                        "1392,bonne,mesuré,1640.07,hors de la plage du profil\r\n"
                        "/d/cratere.png,2,600,1,,,,,,\"mesuré par l'outil, profil indisponible\","
                        "1640.07,\r\n"));
  }

  // Ctrl + wheel zooms beyond 100 %, "Ajuster" fits the image in the view;
  // the track bar then moves the zoom as before.
  void zoomBeyondAndFit() {
    Window window;
    window.form.show();
    window.ShowEarlier(Plain(QSize(400, 200), Qt::red), QString());
    window.form.TrackBar1->setValue(100);
    QWidget* viewport = window.form.ScrollBox1->viewport();
    // Ctrl with the wheel zooms instead of scrolling. The expected 156.25 is 100 × 1.25 × 1.25,
    // one factor of 1.25 per `kWheelNotch` step.
    QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 2 * kWheelNotch), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
    QCOMPARE(window.form.Zoom(), 156.25);
    // 400×1.5625 is 625 and 200×1.5625 is 312.5, which is drawn as 312.
    QCOMPARE(window.form.PaintBox1->size(), QSize(625, 312));
    QCOMPARE(window.form.Label1->text(), "Zoom : 156 %");
    // The track bar stops at its maximum of 100, while the label shows the real zoom.
    QCOMPARE(window.form.TrackBar1->value(), 100);
    // Pixel (600, 300) lies outside the 100 % image, so red there proves the image is painted at
    // the enlarged size.
    QCOMPARE(PaintedAt(window.form, QPoint(600, 300)), QColor(Qt::red));
    QCOMPARE(window.form.ScrollBox1->verticalScrollBar()->value(), 0);

    // After "Ajuster" the box fits inside the viewport and touches it on at least one side.
    window.form.Button3Click();
    const QSize view = viewport->size();
    QVERIFY(window.form.PaintBox1->width() <= view.width());
    QVERIFY(window.form.PaintBox1->height() <= view.height());
    QVERIFY(window.form.PaintBox1->width() == view.width() ||
            window.form.PaintBox1->height() == view.height());

    // Moving the track bar afterwards sets an exact zoom again: 400×200 at 30 % gives 120×60.
    window.form.TrackBar1->setValue(30);
    QCOMPARE(window.form.Zoom(), 30.0);
    QCOMPARE(draw_bitmap.size(), QSize(120, 60));
  }

  // The session's table saved as CSV, in the form chosen.
  void saveSessionTable_data() {
    QTest::addColumn<bool>("french");
    QTest::addColumn<QByteArray>("expected");
    // Comma separators and point decimals (0.5); the state is quoted because it contains a comma.
    QTest::newRow("plain") << false
                           << QByteArray(
                                  "Fichier,Catégorie,Résolution (ppp),Échelle,Coupe,"
                                  "Capacité profil (cL),Capacité profil basse (cL),"
                                  "Capacité profil haute (cL),Confiance,État,"
                                  "Capacité outil (cL),Écart de l'outil\r\n"
                                  "/d/vase.tiff,3,600,0.5,,,,,,"
                                  "\"mesuré par l'outil, profil indisponible\",1,\r\n");
    // Semicolon separators and comma decimals (0,5), preceded by three fixed leading bytes. The
    // state needs no quotes, since it holds no semicolon.
    QTest::newRow("French spreadsheet")
        << true
        << QByteArray(
               "\xef\xbb\xbf"
               "Fichier;Catégorie;Résolution (ppp);Échelle;Coupe;Capacité profil (cL);"
               "Capacité profil basse (cL);Capacité profil haute (cL);Confiance;État;"
               "Capacité outil (cL);Écart de l'outil\r\n"
               "/d/vase.tiff;3;600;0,5;;;;;;mesuré par l'outil, profil indisponible;1;\r\n");
  }

  void saveSessionTable() {
    QFETCH(bool, french);
    QFETCH(QByteArray, expected);
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    dir.Write("orvelloCMD3", kEchoTool, true);
    // No category is given, so the dialog's default applies; the expected row shows category 3,
    // which is why the tool is written under that category's name.
    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/vase.tiff", .resolution = "600", .scale = "0,5"});
    QCOMPARE(window.form.StringGrid1->rowCount(), 1);
    // The grid shows only the file name, while the saved CSV keeps the full path.
    QCOMPARE(window.form.StringGrid1->item(0, 0)->text(), "vase.tiff");
    QCOMPARE(window.form.StringGrid1->item(0, 3)->text(), "0,5");

    window.prompts.table_file = {dir.Path() + "mesures.csv", french};
    window.form.Button4Click();
    QCOMPARE(window.prompts.warned, QStringList());
    QFile saved(dir.Path() + "mesures.csv");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);
  }

  // The tool of the category gets the drawing path, the resolution and the
  // scale text as three arguments, unchanged, and runs in the run's own
  // folder.
  void argumentsReachTool_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    // Each category runs its own tool name. The scale is normalised before it reaches the tool:
    // "0,5" arrives as "0.5" and "15E-1" as "1.5".
    QTest::newRow("category 1") << 1 << "/d/vase.bmp"
                                << "1"
                                << "orvelloCMD2" << QStringList{"/d/vase.bmp", "600", "1"};
    QTest::newRow("category 2, comma scale")
        << 2 << "/d/vase.jpg"
        << "0,5"
        << "orvelloCMD" << QStringList{"/d/vase.jpg", "600", "0.5"};
    QTest::newRow("category 3, exponent scale")
        << 3 << "/d/vase.tiff"
        << "15E-1"
        << "orvelloCMD3" << QStringList{"/d/vase.tiff", "600", "1.5"};
    // Paths with spaces, quotes, shell operators, command substitution, a leading dash, non-ASCII
    // letters and glob characters. Each must reach the tool as one unchanged argument, so no shell
    // may interpret it.
    const QString awkward[] = {
        "/d/mes dessins/vase 1.tiff",
        "/d/\"vase\" 'un'.tiff",
        "/d/a;b && c | d > e.tiff",
        "/d/$(touch pwned)`touch pwned2`$HOME.tiff",
        "-vase.tiff",
        "/d/céramique ancienne/vase ø 12 – Ωμέγα.tiff",
        "/d/*?[a].tiff",
    };
    for (const QString& path : awkward) {
      QTest::addRow("path %s", qPrintable(path)) << 3 << path << "1"
                                                 << "orvelloCMD3" << QStringList{path, "600", "1"};
    }
  }

  void argumentsReachTool() {
    QFETCH(int, category);
    QFETCH(QString, picture);
    QFETCH(QString, scale);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    QVERIFY(Plain(QSize(120, 80), Qt::blue).save(dir.Path() + "source.jpg"));
    dir.Write(tool, kEchoTool, true);

    RunThroughDialog(
        window.form, window.prompts,
        {.picture = picture, .resolution = "600", .scale = scale, .category = category});

    QCOMPARE(window.prompts.warned, QStringList());
    QFile args(dir.Path() + "args.txt");
    QVERIFY(args.open(QIODevice::ReadOnly));
    // The echo tool writes one argument per line; `SkipEmptyParts` drops the empty piece after the
    // final newline.
    QCOMPARE(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts), arguments);
    QFile cwd(dir.Path() + "cwd.txt");
    QVERIFY(cwd.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(cwd.readAll()).trimmed(),
             QDir(window.form.RunFolder()).canonicalPath());
    QCOMPARE(window.form.Memo1->toPlainText(), "Volume : 1 cL\nHauteur  : 2 cm");
    // The 120×80 water image at the start zoom of 20 % gives 24×16.
    QCOMPARE(draw_bitmap.size(), QSize(24, 16));
    // Neither marker file may exist, which shows the command substitutions in the awkward path
    // were never executed.
    QVERIFY(!QFile::exists(dir.Path() + "pwned"));
    QVERIFY(!QFile::exists(dir.Path() + "pwned2"));
  }

  // "Annuler" in the dialog starts no tool and leaves the display as it was.
  void cancelStartsNothing() {
    Window window;
    ProgramDir dir;
    chemin_appli = dir.Path();
    // The tool would leave a "started" file in the program folder if it were run.
    dir.Write("orvelloCMD3", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n", true);
    window.ShowEarlier(Plain(QSize(300, 200), Qt::green), "Volume : 9 cL");
    const QImage earlier = draw_bitmap;

    RunThroughDialog(window.form, window.prompts,
                     {.picture = "/d/vase.tiff", .category = 3, .cancel = true});

    // The dialog's cancel sets the global `cancel` flag while `chemin_image` still records the
    // chosen path. No tool starts and no session row is added.
    QCOMPARE(cancel, true);
    QCOMPARE(chemin_image, "/d/vase.tiff");
    QVERIFY(!dir.Has("started"));
    QVERIFY(window.form.Session().isEmpty());
    // The displayed copy is the very image shown before, so cancelling does not even rescale it.
    QCOMPARE(draw_bitmap, earlier);
    QCOMPARE(window.form.Memo1->toPlainText(), "Volume : 9 cL");
    QVERIFY(window.prompts.warned.isEmpty());
  }
};

}  // namespace
}  // namespace orvello

// Creates the application object the widgets need and runs every private slot of `WindowTest`.
QTEST_MAIN(orvello::WindowTest)
#include "Unit1_test.moc"
