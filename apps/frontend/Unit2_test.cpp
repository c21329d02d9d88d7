/*
 * Qt Test cases that drive TForm2 through FakePrompts. FakePrompts supplies queued picture paths
 * and answers, and records every message told, every question asked and every set of choices
 * offered. Before each case, init resets the shared run state, puts a sentinel in echelle and sets
 * cancel to true, so each check can see which fields a click wrote. Most cases are data-driven,
 * and a helper fills the dialog and clicks "OK". cleanup restores the default locale, which the
 * scale cases change.
 */
#include "Unit2.h"

#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "FormTesting.h"
#include "Unit1.h"

// Registers these types so that addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(orvello::SectionSide)

namespace orvello {
namespace {

using testing::CategoryButton;
using testing::FakePrompts;

// These must match the dialog's messages character for character, because they are compared with
// QCOMPARE.
const QString kNoImage = QStringLiteral("Erreur ! Veuillez sélectionner une image !");
const QString kBadScale = QStringLiteral("Erreur ! Format d'échelle incorrect !");
const QString kNoCategory = QStringLiteral("Erreur ! Veuillez sélectionner une catégorie !");
// The path contains a space and is never read, so FileResolution finds no file and Label6 stays
// empty.
const QString kDrawing = QStringLiteral("/data/dessins/vase 12.tiff");

// A value that no check of the dialog writes.
constexpr double kUntouched = -7.25;

class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    testing::ResetRunState();
    // The sentinel shows whether a failed "OK" reached the point where the scale is stored.
    echelle = kUntouched;
    cancel = true;
  }

  // Without this reset, the locale set by scaleUnderLocale would carry into later cases.
  void cleanup() { QLocale::setDefault(QLocale::c()); }

  // Each "OK" tells only the first failed check, and keeps the dialog open.
  void messagesInOrder_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("category");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<double>("stored_scale");
    // The picture is checked first, so only its message appears even though the scale and the
    // category are also wrong.
    QTest::newRow("nothing chosen, bad scale, no category")
        << ""
        << "x" << 0 << QStringList{kNoImage} << kUntouched;
    QTest::newRow("nothing chosen, good scale and category")
        << ""
        << "2" << 3 << QStringList{kNoImage} << kUntouched;
    QTest::newRow("bad scale, no category")
        << kDrawing << "x" << 0 << QStringList{kBadScale} << kUntouched;
    // The comma form "2,5" converts to 2.5 and is stored, even though the category check then
    // fails.
    QTest::newRow("no category: the scale is stored already")
        << kDrawing << "2,5" << 0 << QStringList{kNoCategory} << 2.5;
  }

  void messagesInOrder() {
    QFETCH(QString, picture);
    QFETCH(QString, scale);
    QFETCH(int, category);
    QFETCH(QStringList, told);
    QFETCH(double, stored_scale);
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    // With an empty picture, Button1Click is skipped, so chemin_image stays at its reset value.
    if (!picture.isEmpty()) {
      prompts.pictures << picture;
      dialog.Button1Click();
    }
    dialog.Edit1->setText(scale);
    if (category != 0) CategoryButton(dialog, category)->setChecked(true);
    // A real mouse click goes through the clicked connection made in the constructor.
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    QCOMPARE(prompts.told, told);
    QVERIFY(dialog.isVisible());
    QCOMPARE(echelle, stored_scale);
    QCOMPARE(cancel, true);
    // categorie and resolution stay 0, which shows that nothing after the failed check was
    // written.
    QCOMPARE(categorie, 0);
    QCOMPARE(resolution, 0);
    QCOMPARE(dialog.Edit1->text(), scale);
    QCOMPARE(dialog.Label1->text(), picture.isEmpty() ? "Non choisi" : picture);
  }

  void acceptStoresEveryInput_data() {
    QTest::addColumn<int>("category");
    QTest::newRow("category 1") << 1;
    QTest::newRow("category 2") << 2;
    QTest::newRow("category 3") << 3;
  }

  void acceptStoresEveryInput() {
    QFETCH(int, category);
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    // FillDialog sets the given fields and then clicks "OK". "0,5" is expected to become 0.5.
    testing::FillDialog(
        dialog, prompts,
        {.picture = kDrawing, .resolution = "600", .scale = "0,5", .category = category});
    QVERIFY(prompts.told.isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(chemin_image, kDrawing);
    QCOMPARE(resolution, 600);
    QCOMPARE(echelle, 0.5);
    QCOMPARE(categorie, category);
    QCOMPARE(cancel, false);
  }

  // Nothing typed in an earlier showing carries over, however it closed.
  void formShowResetsInputs_data() {
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("after OK") << false;
    QTest::newRow("after Annuler") << true;
  }

  void formShowResetsInputs() {
    QFETCH(bool, cancelled);
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    // Closes with either "OK" or "Annuler", after picking the right side, so the second showing
    // has values to reset.
    testing::FillDialog(dialog, prompts,
                        {.picture = kDrawing,
                         .resolution = "1200",
                         .scale = "0.25",
                         .category = 2,
                         .cancel = cancelled,
                         .side = SectionSide::kRight});
    QVERIFY(!dialog.isVisible());

    // Showing the dialog again sends a non-spontaneous show event, which runs FormShow.
    dialog.show();
    QCOMPARE(dialog.SpinEdit1->value(), 300);
    // The text is checked too, because the field could hold a value that differs from what it
    // displays.
    QCOMPARE(dialog.SpinEdit1->text(), "300");
    QCOMPARE(dialog.Edit1->text(), "1");
    QCOMPARE(dialog.Label1->text(), "Non choisi");
    QVERIFY(!dialog.RadioButton1->isChecked());
    QVERIFY(!dialog.RadioButton2->isChecked());
    QVERIFY(!dialog.RadioButton3->isChecked());
    QCOMPARE(dialog.ComboBox1->currentText(), "Automatique");
    QVERIFY(dialog.ComboBox1->isEnabled());
    // The buttons still exclude one another after the reset.
    dialog.RadioButton1->click();
    dialog.RadioButton3->click();
    QVERIFY(!dialog.RadioButton1->isChecked());
    QVERIFY(dialog.RadioButton3->isChecked());
  }

  // The side of the section: chosen in categories 1 and 2, "Automatique"
  // by default; disabled in category 3, which stores no side whatever the
  // list showed before.
  void sideChoice_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("choice");  // the text chosen in the list; "" : none
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<SectionSide>("stored");
    QTest::newRow("category 1, left") << 1 << "Gauche" << true << SectionSide::kLeft;
    QTest::newRow("category 1, right") << 1 << "Droite" << true << SectionSide::kRight;
    QTest::newRow("category 2, by default") << 2 << "" << true << SectionSide::kAuto;
    QTest::newRow("category 2, Automatique") << 2 << "Automatique" << true << SectionSide::kAuto;
    QTest::newRow("category 2, right") << 2 << "Droite" << true << SectionSide::kRight;
    QTest::newRow("category 3, right chosen before")
        << 3 << "Droite" << false << SectionSide::kAuto;
    QTest::newRow("category 3, by default") << 3 << "" << false << SectionSide::kAuto;
  }

  void sideChoice() {
    QFETCH(int, category);
    QFETCH(QString, choice);
    QFETCH(bool, enabled);
    QFETCH(SectionSide, stored);
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    // coupe starts as kLeft, so a stored kAuto shows that Button2Click actually wrote it.
    coupe = SectionSide::kLeft;
    prompts.pictures << kDrawing;
    dialog.Button1Click();
    QVERIFY(dialog.ComboBox1->isEnabled());
    if (!choice.isEmpty()) {
      // findText returns -1 for a missing item, which would leave no item current and fail the
      // next comparison.
      dialog.ComboBox1->setCurrentIndex(dialog.ComboBox1->findText(choice));
      QCOMPARE(dialog.ComboBox1->currentText(), choice);
    }
    // The click emits toggled, so the list's enabled state is checked after RadioButton3Change has
    // run.
    QTest::mouseClick(CategoryButton(dialog, category), Qt::LeftButton);
    QVERIFY(CategoryButton(dialog, category)->isChecked());
    QCOMPARE(dialog.ComboBox1->isEnabled(), enabled);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    QCOMPARE(prompts.told, QStringList());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(categorie, category);
    QVERIFY(coupe == stored);
  }

  // Leaving category 3 for another enables the side's choice again.
  void sideChoiceFollowsCategory() {
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    const struct {
      int category;
      bool enabled;
    } kSteps[] = {{3, false}, {1, true}, {3, false}, {2, true}};
    for (const auto& step : kSteps) {
      QTest::mouseClick(CategoryButton(dialog, step.category), Qt::LeftButton);
      QVERIFY2(dialog.ComboBox1->isEnabled() == step.enabled,
               qPrintable(QString("category %1").arg(step.category)));
    }
  }

  // "." and "," are both decimal separators, whatever the default locale.
  void scaleUnderLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");
    const struct {
      const char* name;
      const char* text;
      std::optional<double> expected;
    } kRows[] = {
        {"point", "1.5", 1.5},
        {"comma", "1,5", 1.5},
        {"blanks around", " 1,5 ", 1.5},
        {"tab and line end around", "\t0.5\r\n", 0.5},
        {"whole", "2", 2},
        {"exponent", "15E-1", 1.5},
        {"exponent after a comma", "0,15e+1", 1.5},
        {"leading separator", ",5", 0.5},
        {"trailing separator", "3.", 3},
        {"sign", "+2", 2},
        {"zero", "0", 0},
        {"negative", "-1", -1},
        {"empty", "", std::nullopt},
        {"only blanks", "   ", std::nullopt},
        {"letters", "abc", std::nullopt},
        {"letters after the number", "1,5 cm", std::nullopt},
        {"a separator alone", ",", std::nullopt},
        {"two separators", "1.000,5", std::nullopt},
        {"comma group separator", "1,000.5", std::nullopt},
        {"blank group separator", "1 000", std::nullopt},
        {"no-break space group separator", "1\u00a0000", std::nullopt},
        {"narrow no-break space group separator", "1\u202f000", std::nullopt},
        {"no-break space around", "\u00a01,5", std::nullopt},
        {"infinity", "inf", std::nullopt},
        {"overflow", "1e999", std::nullopt},
        {"exponent without digits", "1e", std::nullopt},
        {"ratio with a colon", "1:3", 1.0 / 3},
        {"ratio with a slash", "1/3", 1.0 / 3},
        {"ratio with blanks", " 1 : 4 ", 0.25},
        {"ratio of decimals", "1,5:3", 0.5},
        {"ratio of two", "2/3", 2.0 / 3},
        {"ratio over zero", "1:0", std::nullopt},
        {"ratio with a sign", "-1:3", std::nullopt},
        {"ratio without a second number", "1:", std::nullopt},
        {"ratio without a first number", "/3", std::nullopt},
        {"two ratios", "1:3:4", std::nullopt},
        {"ratio with letters", "1:3 cm", std::nullopt},
    };
    // Every row runs under a comma-decimal locale and a point-decimal locale, and each row name is
    // prefixed with the locale's name.
    for (const QLocale& locale : {QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
      for (const auto& row : kRows) {
        QTest::addRow("%s, %s", qPrintable(locale.name()), row.name)
            << locale << QString::fromUtf8(row.text) << row.expected;
      }
    }
  }

  void scaleUnderLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QLocale::setDefault(locale);
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    testing::FillDialog(dialog, prompts, {.picture = kDrawing, .scale = text, .category = 1});
    if (expected) {
      QCOMPARE(prompts.told, QStringList());
      // QCOMPARE compares doubles fuzzily, so results such as 1.0 / 3 match.
      QCOMPARE(echelle, *expected);
      QCOMPARE(cancel, false);
    } else {
      QCOMPARE(prompts.told, QStringList{kBadScale});
      // A rejected text leaves the sentinel in place, because the scale is stored only after it
      // converts.
      QCOMPARE(echelle, kUntouched);
    }
  }

  // The field stands for its text as a whole number, or 100, within 100 to
  // 10000, and shows that value once "OK" is clicked.
  void resolutionBounds_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << "" << 100;
    QTest::newRow("below the minimum") << "50" << 100;
    QTest::newRow("above the maximum") << "20000" << 10000;
    QTest::newRow("the minimum") << "100" << 100;
    QTest::newRow("the maximum") << "10000" << 10000;
    QTest::newRow("inside") << "2400" << 2400;
    QTest::newRow("not a number") << "abc" << 100;
  }

  void resolutionBounds() {
    QFETCH(QString, typed);
    QFETCH(int, expected);
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    prompts.pictures << kDrawing;
    dialog.Button1Click();
    dialog.RadioButton2->setChecked(true);
    // TypeResolution puts the text into the field, and the next line checks that it was not
    // corrected before "OK".
    testing::TypeResolution(dialog.SpinEdit1, typed);
    QCOMPARE(dialog.SpinEdit1->text(), typed);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    QCOMPARE(prompts.told, QStringList());
    QCOMPARE(resolution, expected);
    // After "OK" the field shows the committed value. For example, "50" becomes 100.
    QCOMPARE(dialog.SpinEdit1->text(), QString::number(expected));
  }

  void arrowsStayWithinBounds_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("expected");
    QTest::newRow("up from 300") << 300 << 1 << 301;
    QTest::newRow("up at the maximum") << 10000 << 1 << 10000;
    QTest::newRow("down at the minimum") << 100 << -1 << 100;
  }

  void arrowsStayWithinBounds() {
    QFETCH(int, start);
    QFETCH(int, steps);
    QFETCH(int, expected);
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    dialog.SpinEdit1->setValue(start);
    // Stepping does not wrap, so one step past a bound leaves the value at that bound.
    dialog.SpinEdit1->stepBy(steps);
    QCOMPARE(dialog.SpinEdit1->value(), expected);
  }

  // A file dialog cancelled after a first choice keeps that choice;
  // "Annuler" then stops the run with the path still chosen.
  void cancelAfterChoice() {
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    // The empty second path makes the second Button1Click act as a cancelled file dialog.
    prompts.pictures << kDrawing << QString();
    dialog.Button1Click();
    dialog.Button1Click();
    QCOMPARE(chemin_image, kDrawing);
    QCOMPARE(dialog.Label1->text(), kDrawing);
    // cancel is cleared first, so a true result afterwards shows that "Annuler" set it.
    cancel = false;
    QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(cancel, true);
    QCOMPARE(chemin_image, kDrawing);
    QVERIFY(prompts.told.isEmpty());
  }

  // A close by the window manager counts as "Annuler"; the keys that close
  // or accept ordinary dialogs do nothing here.
  void otherWaysToClose_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    // Key 0 selects close() instead of a key press.
    QTest::newRow("window manager close") << 0 << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
  }

  void otherWaysToClose() {
    QFETCH(int, key);
    QFETCH(bool, closes);
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    dialog.show();
    prompts.pictures << kDrawing;
    dialog.Button1Click();
    dialog.RadioButton1->setChecked(true);
    cancel = false;
    if (key == 0) {
      // close() reaches reject, and so Button3Click, which sets cancel.
      dialog.close();
    } else {
      // The inputs are valid here, so if Return or Enter triggered "OK", the dialog would close
      // and the case would fail.
      QTest::keyClick(&dialog, Qt::Key(key));
    }
    QCOMPARE(!dialog.isVisible(), closes);
    QCOMPARE(cancel, closes);
    QVERIFY(prompts.told.isEmpty());
  }

  // A file that records another resolution than the field's: the dialog
  // says so before closing, and the user takes the file's, keeps the typed
  // one, or goes back to the dialog.
  void recordedResolution_data() {
    QTest::addColumn<QString>("file");  // in the samples, or written by the test
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("asked");  // empty: no question
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("stored");  // 0: the dialog stays open
    // The question names the recorded value first and the typed value second.
    const QString tiff_asked = "Le fichier indique 600 ppp ; vous avez saisi 300 ppp.";
    QTest::newRow("TIFF 600, typed 300, take the file's")
        << "vase.tiff"
        << "300" << 0 << tiff_asked << "Le fichier indique 600 ppp" << 600;
    QTest::newRow("TIFF 600, typed 300, keep the typed")
        << "vase.tiff"
        << "300" << 1 << tiff_asked << "Le fichier indique 600 ppp" << 300;
    QTest::newRow("TIFF 600, typed 300, back to the dialog")
        << "vase.tiff"
        << "300" << 2 << tiff_asked << "Le fichier indique 600 ppp" << 0;
    // An answer of -1 is a question closed without a choice. Like "Annuler", it leaves the dialog
    // open.
    QTest::newRow("TIFF 600, typed 300, question closed")
        << "vase.tiff"
        << "300" << -1 << tiff_asked << "Le fichier indique 600 ppp" << 0;
    QTest::newRow("TIFF 600, typed 600") << "vase.tiff"
                                         << "600" << 0 << ""
                                         << "Le fichier indique 600 ppp" << 600;
    QTest::newRow("JPEG 300, typed 300") << "vase.jpg"
                                         << "300" << 0 << ""
                                         << "Le fichier indique 300 ppp" << 300;
    QTest::newRow("BMP 300, typed 1200")
        << "25.bmp"
        << "1200" << 0 << "Le fichier indique 300 ppp ; vous avez saisi 1200 ppp."
        << "Le fichier indique 300 ppp" << 300;
    QTest::newRow("PNG 1200, typed 300")
        << "png1200"
        << "300" << 0 << "Le fichier indique 1200 ppp ; vous avez saisi 300 ppp."
        << "Le fichier indique 1200 ppp" << 1200;
    // 72 is below the field's minimum of 100, so Label6 shows it but no question is asked.
    QTest::newRow("PNG 72, outside the field: not asked") << "png72"
                                                          << "300" << 0 << ""
                                                          << "Le fichier indique 72 ppp" << 300;
    QTest::newRow("PNG without a resolution") << "png"
                                              << "300" << 0 << ""
                                              << "" << 300;
    QTest::newRow("missing file") << "absent.tiff"
                                  << "300" << 0 << ""
                                  << "" << 300;
  }

  void recordedResolution() {
    QFETCH(QString, file);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, asked);
    QFETCH(QString, label);
    QFETCH(int, stored);
    QTemporaryDir dir;
    // ORVELLO_SAMPLES_DIR comes from the build. The sample files record the resolutions named in
    // the row titles.
    QString path = QStringLiteral(ORVELLO_SAMPLES_DIR "/") + file;
    // Names beginning with "png" are generated in the temporary directory: "png1200" records 1200
    // and "png" records none.
    if (file.startsWith("png")) {
      path = dir.filePath(file + ".png");
      QImage image(40, 30, QImage::Format_RGB32);
      image.fill(Qt::white);
      if (file != "png") {
        const int dpi = file.mid(3).toInt();
        // Converts dots per inch to dots per metre. For example, 1200 / 0.0254 rounds to 47244.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
      }
      QVERIFY(image.save(path));
      if (file == "png") {  // the writer always records one: drop its pHYs chunk
        QFile png(path);
        QVERIFY(png.open(QIODevice::ReadWrite));
        QByteArray bytes = png.readAll();
        const qsizetype phys = bytes.indexOf("pHYs");
        QVERIFY(phys > 0);
        // Removes the whole chunk: its 4-byte length before the type, the 4-byte type, the 9 data
        // bytes and the 4-byte CRC, which is 21 bytes starting at phys - 4.
        bytes.remove(phys - 4, 4 + 4 + 9 + 4);
        // The file is truncated before the shorter contents are written, so no old bytes remain at
        // the end.
        QVERIFY(png.resize(0));
        png.write(bytes);
      }
    }
    FakePrompts prompts;
    // The queued answer is used only if the dialog asks.
    prompts.answers << answer;
    TForm2 dialog(prompts.Make());
    dialog.show();
    // Category 3 is used so that the side list plays no part in these rows.
    testing::FillDialog(dialog, prompts, {.picture = path, .resolution = typed, .category = 3});
    QCOMPARE(dialog.Label6->text(), label);
    QCOMPARE(prompts.asked, asked.isEmpty() ? QStringList() : QStringList{asked});
    if (!asked.isEmpty()) {
      // The fourth word of the question is the recorded value. For example, "600" in "Le fichier
      // indique 600 ppp ; …".
      const QString recorded = asked.section(' ', 3, 3);
      QCOMPARE(prompts.choices.front(), QStringList({"Utiliser " + recorded + " ppp",
                                                     "Garder " + typed + " ppp", "Annuler"}));
    }
    QCOMPARE(prompts.told, QStringList());
    if (stored == 0) {
      QCOMPARE(resolution, 0);
      QCOMPARE(cancel, true);  // FillDialog's "Annuler" once the dialog stayed open
    } else {
      QCOMPARE(resolution, stored);
      QCOMPARE(cancel, false);
    }
  }

  void formDefinition() {
    FakePrompts prompts;
    TForm2 dialog(prompts.Make());
    QCOMPARE(dialog.windowTitle(), "Nouvelle image - Orvello");
    // The fixed size set in the constructor makes the minimum and maximum sizes equal.
    QCOMPARE(dialog.size(), QSize(1336, 664));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // Both hints are missing because of the flags set in the constructor.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(dialog.SpinEdit1->minimum(), 100);
    QCOMPARE(dialog.SpinEdit1->maximum(), 10000);
    for (QLabel* image : {dialog.Image1, dialog.Image2, dialog.Image3}) {
      QVERIFY2(!image->pixmap().isNull(), qPrintable(image->objectName()));
    }
    // These sizes show that the compiled-in pictures were loaded.
    QCOMPARE(dialog.Image1->pixmap().size(), QSize(3199, 2052));
    QCOMPARE(dialog.Image2->pixmap().size(), QSize(1919, 1696));
    QCOMPARE(dialog.Image3->pixmap().size(), QSize(500, 356));

    QCOMPARE(dialog.Label7->text(), "Coupe :");
    QCOMPARE(dialog.ComboBox1->count(), 3);
    for (int i = 0; i < dialog.ComboBox1->count(); ++i) {
      QCOMPARE(dialog.ComboBox1->itemText(i), SideChoices()[i]);
    }
    // The side's row stays clear of the buttons.
    for (const QWidget* side :
         {static_cast<QWidget*>(dialog.Label7), static_cast<QWidget*>(dialog.ComboBox1),
          static_cast<QWidget*>(dialog.Label8)}) {
      for (const QWidget* button : {dialog.Button2, dialog.Button3}) {
        QVERIFY2(!side->geometry().intersects(button->geometry()),
                 qPrintable(side->objectName() + " over " + button->objectName()));
      }
      QVERIFY(dialog.rect().contains(side->geometry()));
    }

    const QWidget* expected[] = {dialog.Button1,      dialog.SpinEdit1,    dialog.Edit1,
                                 dialog.RadioButton1, dialog.RadioButton2, dialog.Button2,
                                 dialog.Button3,      dialog.RadioButton3, dialog.ComboBox1};
    // The focus chain, leaving out the labels and the inner parts of the
    // controls.
    QWidget* widget = dialog.Button1;
    for (const QWidget* next : expected) {
      // Skips widgets that are not direct children of the dialog, such as the spin box's inner
      // editor, and those that take no focus, such as labels.
      while (widget->parentWidget() != &dialog || widget->focusPolicy() == Qt::NoFocus) {
        widget = widget->nextInFocusChain();
      }
      QCOMPARE(widget->objectName(), next->objectName());
      widget = widget->nextInFocusChain();
    }
  }
};

}  // namespace
}  // namespace orvello

// QTEST_MAIN creates the application and runs the cases. The .moc file is included because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(orvello::DialogTest)
#include "Unit2_test.moc"
