/*
 * Runs one measurement at a time and shows its results. Button1Click takes the run globals from
 * the modal dialog. StartRun then launches the category's tool in a fresh temporary folder through
 * LanceAppliAttenteFin. When the tool ends, ToolEnded reads the results text and the water image
 * from that folder and shows them. StartProfile then writes a one-row manifest and runs the batch
 * program, whose results.json ProfileEnded reads. Each run appends a row to session_ and the grid,
 * and process_ holds the one running process. The image is painted through eventFilter, either
 * from draw_bitmap, scaled in advance, or from ze_bitmap area by area when zoom_ exceeds 100.
 */
#include "Unit1.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Unit2.h"
#include "common/category.h"

namespace orvello {

// Button1Click clears chemin_image, shows the dialog, then reads these values, and does not start
// a run when `cancel` is true.
QString chemin_image;
QString chemin_appli;
double echelle = 0;
int resolution = 0;
int categorie = 0;
SectionSide coupe = SectionSide::kAuto;
bool cancel = false;

// ze_jpeg and ze_bitmap hold the bytes and the decoded form of the image on screen. draw_bitmap
// holds its scaled copy for zooms up to 100 and is null above that. ClearDisplay resets all three.
QByteArray ze_jpeg;
QImage ze_bitmap;
QImage draw_bitmap;

namespace {

constexpr char kManifestName[] = "profil.csv";
constexpr char kProfileFolder[] = "profil";
constexpr char kTitle[] = "Orvello";

// The most pixels a shown image may have: the most that the tools read
// (ORVELLO_MAX_PIXELS when set, as for the tools).
qint64 MaxPixels() {
  // A value that does not parse or is not positive, such as "abc" or "0", falls back to
  // 400,000,000 pixels.
  bool ok = false;
  const qint64 value = qEnvironmentVariable("ORVELLO_MAX_PIXELS").toLongLong(&ok);
  return ok && value > 0 ? value : 400'000'000;
}

// The zoom factor of one Ctrl + wheel notch.
constexpr double kZoomStep = 1.25;

// The paint box's size when nothing is shown.
constexpr QSize kEmptyBox(105, 105);

}  // namespace

// Starts `program` without waiting. `on_end` receives a default ToolRun when the program fails to
// start; otherwise it receives the exit code, the crash flag and all standard output once the
// program finishes. The QProcess belongs to `owner` and deletes itself after reporting.
QProcess* LanceAppliAttenteFin(const QString& program, const QStringList& arguments,
                               const QString& working_directory, QObject* owner,
                               std::function<void(const ToolRun&)> on_end) {
  auto* process = new QProcess(owner);
  process->setProgram(program);
  process->setArguments(arguments);
  process->setWorkingDirectory(working_directory);
  // Standard input is the null device, so a tool that reads input gets end-of-file at once.
  process->setStandardInputFile(QProcess::nullDevice());
  // Standard error goes straight to the front end's own standard error, while standard output is
  // buffered and collected as run.output at the end.
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QObject::connect(process, &QProcess::finished, process,
                   [process, on_end](int code, QProcess::ExitStatus status) {
                     ToolRun run;
                     run.started = true;
                     run.crashed = status == QProcess::CrashExit;
                     run.exit_status = code;
                     run.output = process->readAllStandardOutput();
                     // deleteLater, not delete, because this runs inside the process's own signal.
                     process->deleteLater();
                     on_end(run);
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, on_end](QProcess::ProcessError error) {
                     // Only a failure to start ends without `finished`. Other errors, such as a
                     // crash, are still reported through the finished handler.
                     if (error != QProcess::FailedToStart) return;
                     process->deleteLater();
                     on_end(ToolRun{});
                   });
  process->start();
  return process;
}

// Uses the cache location when it can be created and is writable; otherwise uses the system
// temporary folder.
QString RunsBase() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (!cache.isEmpty() && QDir().mkpath(cache) && QFileInfo(cache).isWritable()) return cache;
  return QDir::tempPath();
}

// Writes `bytes` to a hidden ".<name>.XXXXXX.part" file next to `path`, with the X's replaced at
// random, then renames it over `path`. Readers therefore see either the old file or the whole new
// one. Returns an empty text on success, or the error text.
QString WriteFileWhole(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                      QStringLiteral(".XXXXXX.part"));
  if (!file.open()) return file.errorString();
  if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
  // QTemporaryFile makes an owner-only file; the saved file is opened up to be readable by the
  // group and others.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther);
  file.close();
  if (file.error() != QFileDevice::NoError) return file.errorString();
  std::error_code error;
  // std::filesystem::rename replaces an existing target, which QFile::rename refuses to do.
  std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(),
                          QFile::encodeName(info.absoluteFilePath()).toStdString(), error);
  if (error) return QString::fromLocal8Bit(error.message());
  // Auto-removal is turned off only after a successful rename; on every earlier return the
  // destructor deletes the partial file.
  file.setAutoRemove(false);
  return QString();
}

// The dialog shares the window's prompts. The event filters send PaintBox1's paint events and the
// viewport's wheel events to eventFilter. FormCreate comes last because it uses the widgets set up
// here.
TForm1::TForm1(Prompts prompts, QWidget* parent) : QWidget(parent), prompts_(std::move(prompts)) {
  setupUi(this);
  Form2 = new TForm2(prompts_, this);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(RadioButton1, &QRadioButton::clicked, this, &TForm1::RadioButton1Click);
  connect(RadioButton2, &QRadioButton::clicked, this, &TForm1::RadioButton2Click);
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
  // Escape calls Button2Click, which does nothing when no process runs.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &TForm1::Button2Click);
  connect(&busy_timer_, &QTimer::timeout, this, &TForm1::ShowElapsed);
  busy_timer_.setInterval(250);
  PaintBox1->installEventFilter(this);
  ScrollBox1->viewport()->installEventFilter(this);
  StringGrid1->setColumnCount(static_cast<int>(SessionColumns().size()));
  StringGrid1->setHorizontalHeaderLabels(SessionColumns());
  // Each row is the font height plus 6 pixels tall.
  StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
  Splitter1->setStretchFactor(0, 3);
  Splitter1->setStretchFactor(1, 1);
  FormCreate();
}

// Disconnects first, so the end handlers cannot reach a window that is being destroyed, then kills
// the process and waits for it to exit.
TForm1::~TForm1() {
  if (process_ != nullptr) {
    process_->disconnect();
    process_->kill();
    process_->waitForFinished(-1);
  }
}

void TForm1::FormCreate() {
  chemin_appli = QCoreApplication::applicationDirPath();
  // chemin_appli always ends with "/", so "/opt/orvello/bin" becomes "/opt/orvello/bin/".
  if (!chemin_appli.endsWith(QLatin1Char('/'))) chemin_appli += QLatin1Char('/');
  Label1->setText(ZoomLabel(TrackBar1->value()));
  Label1->adjustSize();
  Label2->adjustSize();
  // The tool's values under their own name, after the label of the results.
  Label8->adjustSize();
  // Places Label8 one space width to the right of Label2, on the same line.
  Label8->move(Label2->x() + Label2->width() + Label2->fontMetrics().horizontalAdvance(' '),
               Label2->y());
  ScrollBox1->verticalScrollBar()->setSingleStep(kWheelLine);
  // Centres the window in its screen's available area.
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// Ignored while a run goes on. Clearing chemin_image keeps an earlier path from being reused if
// the dialog sets none. Running() is checked again after exec() because the dialog runs its own
// event loop.
void TForm1::Button1Click() {
  if (Running()) return;
  chemin_image.clear();
  Form2->exec();
  if (cancel || Running()) return;
  StartRun({.path = chemin_image,
            .dpi = resolution,
            .scale = echelle,
            .category = categorie,
            .side = coupe});
}

// For example, "/a/plan.jpg" at 300 dpi in category 3 gives "plan.jpg, 300 ppp, échelle …,
// catégorie 3", followed by the SideAsked text.
QString TForm1::Describe(const Params& params) const {
  // One pass of arg(): a "%2" in the file name stays as it is.
  return QStringLiteral("%1, %2 ppp, échelle %3, catégorie %4%5")
      .arg(QFileInfo(params.path).fileName(), QString::number(params.dpi),
           FrenchNumber(ScaleText(params.scale)), QString::number(params.category),
           SideAsked(params.side, params.category));
}

// The session row is added and shown as "en cours" before anything can fail, so every later
// outcome rewrites that same row through session_row_.
void TForm1::StartRun(const Params& params) {
  params_ = params;
  ClearDisplay();
  SessionRow row;
  row.file = params.path;
  row.category = params.category;
  row.dpi = params.dpi;
  row.scale = ScaleText(params.scale);
  row.state = QStringLiteral("en cours");
  session_.append(row);
  session_row_ = session_.size() - 1;
  UpdateSessionRow(session_row_);
  Label3->setText(QStringLiteral("Mesure en cours : ") + Describe(params));

  // A fresh folder per run: the tools write into their working folder,
  // which an installed program folder is not.
  run_dir_.reset();
  // Resetting first releases the previous run's folder, which QTemporaryDir removes by default,
  // before a new one is made.
  run_dir_ = std::make_unique<QTemporaryDir>(RunsBase() + QStringLiteral("/mesure-XXXXXX"));
  // Without a folder no tool starts, so nothing would end the run; RunEnded is emitted here
  // instead of through EndRun.
  if (!run_dir_->isValid()) {
    const QString cause = run_dir_->errorString();
    run_dir_.reset();
    Fail(QStringLiteral("Impossible de créer le dossier de travail dans \"%1\". %2")
             .arg(RunsBase(), cause));
    emit RunEnded();
    return;
  }

  const QString program = ToolProgram(chemin_appli, params.category);
  const QStringList arguments = {params.path, QString::number(params.dpi), ScaleText(params.scale)};
  // Cleared for each run, so a cancel of the previous run does not mark this one.
  cancelling_ = false;
  busy_text_ = QStringLiteral("Mesure en cours : %1 s");
  SetBusy(true);
  // A non-null process_ means a tool is running; Button2Click and the destructor act only through
  // it.
  process_ = LanceAppliAttenteFin(program, arguments, run_dir_->path(), this,
                                  [this, program](const ToolRun& run) { ToolEnded(program, run); });
  UpdateTitle();
}

// process_ is cleared first because the process is already deleting itself. The checks run in
// order: cancel, tool failure, results file, empty results, water image. Each failure goes through
// Fail and EndRun and leaves the display empty.
void TForm1::ToolEnded(const QString& program, const ToolRun& ended) {
  process_ = nullptr;
  ToolRun run = ended;
  // A killed tool reports a crash, so the cancel flag is checked before RunFailure can treat the
  // kill as a failure.
  run.cancelled = cancelling_;
  SessionRow& row = session_[session_row_];
  if (run.cancelled) {
    ClearDisplay();
    Label3->setText(QStringLiteral("Mesure annulée : ") + Describe(params_));
    row.state = QStringLiteral("annulé");
    EndRun();
    return;
  }
  if (const QString failure = RunFailure(program, run); !failure.isEmpty()) {
    Fail(failure);
    EndRun();
    return;
  }

  const QDir dir(run_dir_->path());
  const QString results_path = dir.filePath(QLatin1String(orvello::kResultsFileName));
  QFile results(results_path);
  if (!results.open(QIODevice::ReadOnly | QIODevice::Text)) {
    Fail(OpenFailure(results_path, results.errorString()));
    EndRun();
    return;
  }
  QString text = QString::fromUtf8(results.readAll());
  if (text.trimmed().isEmpty()) {
    Fail(EmptyResults(results_path));
    EndRun();
    return;
  }
  // Only one trailing newline is dropped: "12\n\n" keeps one.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);

  const QString water_path = dir.filePath(QLatin1String(orvello::kWaterImageName));
  QByteArray bytes;
  QImage image;
  if (const QString failure = ReadImage(water_path, &bytes, &image); !failure.isEmpty()) {
    Fail(failure);
    EndRun();
    return;
  }
  // The water image is kept apart from ze_bitmap, so RadioButton1 can show it again after the
  // overlay has been shown.
  water_bytes_ = bytes;
  water_ = image;
  ShowImage(bytes, image);
  Memo1->setPlainText(text);
  const QString shown = Describe(params_);
  Label3->setText(QStringLiteral("Affiché : %1 (%2 × %3 pixels) ; fichier %4")
                      .arg(shown, QString::number(image.width()), QString::number(image.height()),
                           QDir::toNativeSeparators(params_.path)));
  shown_ = true;
  // The run is not over yet: the profile step follows, and it calls EndRun itself.
  row.tool_capacity_cl = VolumeText(text);
  UpdateSessionRow(session_row_);
  StartProfile();
}

void TForm1::StartProfile() {
  const QString batch = BatchProgram(chemin_appli);
  // When the batch program is not executable, or the manifest cannot be written, the profile is
  // shown as absent and the run ends without any message.
  if (!QFileInfo(batch).isExecutable()) {
    ShowProfile(std::nullopt);
    EndRun();
    return;
  }
  const QDir dir(run_dir_->path());
  const QString manifest = dir.filePath(QLatin1String(kManifestName));
  const QString written = WriteFileWhole(
      manifest, OneRowManifest(QFileInfo(params_.path).absoluteFilePath(), params_.category,
                               params_.dpi, ScaleText(params_.scale), params_.side));
  if (!written.isEmpty()) {
    ShowProfile(std::nullopt);
    EndRun();
    return;
  }
  Memo2->setPlainText(QStringLiteral("Mesure du profil en cours…"));
  Label6->setText(QStringLiteral("Mesure du profil en cours…"));
  busy_text_ = QStringLiteral("Mesure du profil en cours : %1 s");
  // elapsed_ is not restarted, so the seconds shown keep counting from the start of the tool.
  ShowElapsed();
  process_ = LanceAppliAttenteFin(
      batch,
      {manifest, QStringLiteral("--out"), dir.filePath(QLatin1String(kProfileFolder)),
       QStringLiteral("-q")},
      run_dir_->path(), this, [this](const ToolRun& run) { ProfileEnded(run); });
  UpdateTitle();
}

// After a cancel, the tool's values stay on screen. The measure stays empty when the batch did not
// start, crashed, or left no readable results.json.
void TForm1::ProfileEnded(const ToolRun& run) {
  process_ = nullptr;
  if (cancelling_) {
    Memo2->setPlainText(QStringLiteral("Mesure du profil annulée."));
    Label6->setText(
        QStringLiteral("Mesure du profil annulée : les valeurs de l'outil ne sont pas vérifiées."));
    session_[session_row_].state = QStringLiteral("mesuré par l'outil, profil annulé");
    EndRun();
    return;
  }
  const QDir folder(QDir(run_dir_->path()).filePath(QLatin1String(kProfileFolder)));
  std::optional<ProfileMeasure> measure;
  QFile json(folder.filePath(QStringLiteral("results.json")));
  if (run.started && !run.crashed && json.open(QIODevice::ReadOnly)) {
    measure = ReadProfile(json.readAll());
  }
  ShowProfile(measure);
  // The overlay is offered only when a measure was read.
  if (measure) OfferOverlay(folder, *measure);
  EndRun();
}

void TForm1::ShowProfile(const std::optional<ProfileMeasure>& measure) {
  SessionRow& row = session_[session_row_];
  Memo2->setPlainText(ProfileText(measure));
  Label6->setText(HeadlineText(measure));
  Label7->setText(AlertText(measure, row.tool_capacity_cl));
  SetProfile(&row, measure);
  UpdateSessionRow(session_row_);
}

// overlay_image is resolved against the profile folder and cleaned. "overlay.png" is accepted, but
// "../results.txt" cleans to a path outside the folder and is refused.
void TForm1::OfferOverlay(const QDir& folder, const ProfileMeasure& measure) {
  if (measure.overlay_image.isEmpty()) return;
  const QString overlay = QDir::cleanPath(folder.filePath(measure.overlay_image));
  // Only an image inside the run's folder.
  if (overlay.startsWith(folder.absolutePath() + QLatin1Char('/')) && QFileInfo(overlay).isFile()) {
    overlay_path_ = overlay;
    RadioButton2->setEnabled(true);
  }
}

// Every path through the tool and the profile ends here, with the window idle again.
void TForm1::EndRun() {
  SetBusy(false);
  UpdateTitle();
  UpdateSessionRow(session_row_);
  emit RunEnded();
}

// Examples: "Orvello" when idle; "Orvello - mesure en cours : <description>" while the tool runs;
// "Orvello - <description> - mesure du profil en cours" once the image is shown and the profile
// runs.
void TForm1::UpdateTitle() {
  QString title = QString::fromLatin1(kTitle);
  if (shown_) {
    title += QStringLiteral(" - ") + Describe(params_);
    if (Running()) title += QStringLiteral(" - mesure du profil en cours");
  } else if (Running()) {
    title += QStringLiteral(" - mesure en cours : ") + Describe(params_);
  }
  setWindowTitle(title);
}

// Button1 and Button2 are always enabled in opposite states. The elapsed time restarts each time
// the window becomes busy, and the timer refreshes Label4 every 250 ms.
void TForm1::SetBusy(bool busy) {
  Button1->setEnabled(!busy);
  Button2->setEnabled(busy);
  ProgressBar1->setVisible(busy);
  if (busy) {
    elapsed_.start();
    busy_timer_.start();
    ShowElapsed();
  } else {
    busy_timer_.stop();
    Label4->clear();
  }
}

// Whole seconds by integer division: 2,499 ms shows 2.
void TForm1::ShowElapsed() { Label4->setText(busy_text_.arg(elapsed_.elapsed() / 1000)); }

// kill() is asynchronous; the end handler later sees cancelling_ and records the cancel. Nothing
// happens when no process runs.
void TForm1::Button2Click() {
  if (process_ == nullptr) return;
  cancelling_ = true;
  Label4->setText(QStringLiteral("Annulation…"));
  process_->kill();
}

// The water choice is checked and the overlay choice disabled, so the radio buttons match an empty
// display. The paint box returns to 105 × 105.
void TForm1::ClearDisplay() {
  shown_ = false;
  ze_jpeg.clear();
  ze_bitmap = QImage();
  draw_bitmap = QImage();
  water_bytes_.clear();
  water_ = QImage();
  overlay_path_.clear();
  RadioButton1->setChecked(true);
  RadioButton2->setEnabled(false);
  Memo1->clear();
  Memo2->clear();
  Label6->clear();
  Label7->clear();
  PaintBox1->resize(kEmptyBox);
  PaintBox1->update();
}

// The window is made idle only when no process is left, which is the case when Fail is called from
// ToolEnded. The modal warning comes last, after the title, labels and session row are final.
void TForm1::Fail(const QString& message) {
  ClearDisplay();
  // The window is idle again before the message is shown.
  if (process_ == nullptr) SetBusy(false);
  UpdateTitle();
  Label3->setText(
      QStringLiteral("Échec de la mesure : %1 ; rien n'est affiché.").arg(Describe(params_)));
  // Only a non-negative row index names a session row to update.
  if (session_row_ >= 0) {
    session_[session_row_].state = QStringLiteral("échec : ") + message;
    UpdateSessionRow(session_row_);
  }
  prompts_.warn(this, message);
}

// The whole file is read into memory, so the bytes kept in ze_jpeg are the file exactly. The size
// is read from the header before decoding, so a 30,000 × 20,000 image (600,000,000 pixels) is
// refused under the default limit without being decoded. The outputs are written only on success.
QString TForm1::ReadImage(const QString& path, QByteArray* bytes, QImage* image) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    return OpenFailure(
        path, QFileInfo::exists(path) ? file.errorString() : QStringLiteral("Fichier absent."));
  }
  QByteArray read = file.readAll();
  QBuffer buffer(&read);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  const qint64 pixels = static_cast<qint64>(size.width()) * size.height();
  // When the reader cannot tell the size, the check is skipped and decoding decides.
  if (size.isValid() && pixels > MaxPixels()) {
    return DecodeFailure(path, QStringLiteral("L'image a %1 × %2 pixels, plus que %3.")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(MaxPixels()));
  }
  // The reader's own limit would refuse a plate-sized scan; the image is
  // bounded by the pixel count above.
  const int limit = QImageReader::allocationLimit();
  // The limit is in MiB at 4 bytes per pixel. For example, 20,000 × 15,000 pixels gives
  // 1,200,000,000 bytes, which is 1144 MiB by integer division, plus 1, so 1145.
  const qint64 needed = pixels * 4 / (1024 * 1024) + 1;
  if (needed > limit) QImageReader::setAllocationLimit(static_cast<int>(needed));
  QImage decoded = reader.read();
  // The process-wide limit is restored right after this read, whether or not it succeeded.
  QImageReader::setAllocationLimit(limit);
  if (decoded.isNull()) return DecodeFailure(path, reader.errorString());
  *bytes = std::move(read);
  *image = std::move(decoded);
  return QString();
}

// repaint() draws at once instead of waiting for the next event loop pass.
void TForm1::ShowImage(const QByteArray& bytes, const QImage& image) {
  ze_jpeg = bytes;
  ze_bitmap = image;
  Rescale();
  PaintBox1->repaint();
}

void TForm1::RadioButton1Click() {
  // A copy of a QImage keeps its source's cacheKey until it is changed, so the image is not
  // reloaded when the water image is already shown.
  if (water_.isNull() || ze_bitmap.cacheKey() == water_.cacheKey()) return;
  ShowImage(water_bytes_, water_);
}

void TForm1::RadioButton2Click() {
  if (overlay_path_.isEmpty()) return;
  QByteArray bytes;
  QImage image;
  // The overlay is read from disk each time it is chosen. On failure only the radio choice goes
  // back; the image on screen is left as it was.
  if (const QString failure = ReadImage(overlay_path_, &bytes, &image); !failure.isEmpty()) {
    RadioButton1->setChecked(true);
    prompts_.warn(this, failure);
    return;
  }
  ShowImage(bytes, image);
}

// zoom_ follows the slider in whole percent. SetZoom blocks the slider's signals, so its own
// changes do not come back here.
void TForm1::TrackBar1Change() {
  const int position = TrackBar1->value();
  zoom_ = position;
  Label1->setText(ZoomLabel(position));
  Label1->adjustSize();
  Rescale();
}

void TForm1::SetZoom(double percent) {
  zoom_ = std::clamp(percent, kZoomMin, kZoomMax);
  {
    const QSignalBlocker blocker(TrackBar1);
    TrackBar1->setValue(static_cast<int>(std::min(100.0, std::round(zoom_))));
  }
  Label1->setText(ZoomLabel(static_cast<int>(std::round(zoom_))));
  Label1->adjustSize();
  Rescale();
}

// Up to 100%, the image is scaled once into draw_bitmap. Above 100%, nothing is scaled ahead of
// time, and the box is given the full enlarged size so the scroll area can scroll over it.
void TForm1::Rescale() {
  if (ze_bitmap.isNull()) {
    draw_bitmap = QImage();
  } else if (zoom_ <= 100) {
    const QSize size = ZoomSize(ze_bitmap.size(), zoom_);
    draw_bitmap = size.isEmpty()
                      ? QImage()
                      : ze_bitmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } else {
    // Enlarged images are painted from ze_bitmap, only where they show.
    draw_bitmap = QImage();
    PaintBox1->resize(ZoomSize(ze_bitmap.size(), zoom_));
    PaintBox1->update();
    return;
  }
  PaintBox1->resize(PaintBoxSize(PaintBox1->size(), draw_bitmap.size()));
  PaintBox1->update();
}

void TForm1::Button3Click() {
  // Ignored when no image is shown.
  if (ze_bitmap.isNull()) return;
  SetZoom(FitZoom(ze_bitmap.size(), ScrollBox1->viewport()->size()));
}

// Cancelling the save dialog does nothing. The whole session is written through WriteFileWhole,
// and only a failure is reported.
void TForm1::Button4Click() {
  const auto [path, french] = prompts_.choose_table_file(this);
  if (path.isEmpty()) return;
  const QString failure = WriteFileWhole(
      path, SessionCsv(session_, french ? CsvForm::kFrenchSpreadsheet : CsvForm::kPlain));
  if (!failure.isEmpty()) {
    prompts_.warn(
        this, QStringLiteral("Impossible d'enregistrer le fichier \"%1\". %2").arg(path, failure));
  }
}

// An index out of range is ignored. The grid only grows, and each call replaces the row's items.
// The first column shows "a.tif" for "/data/plans/a.tif", with the full path as its tooltip.
void TForm1::UpdateSessionRow(qsizetype row) {
  if (row < 0 || row >= session_.size()) return;
  if (StringGrid1->rowCount() <= row) StringGrid1->setRowCount(static_cast<int>(row) + 1);
  const QStringList fields = SessionFields(session_[row], true);
  for (qsizetype column = 0; column < fields.size(); ++column) {
    QString field = fields[column];
    if (column == 0) field = QFileInfo(field).fileName();
    auto* item = new QTableWidgetItem(field);
    if (column == 0) item->setToolTip(fields[column]);
    StringGrid1->setItem(static_cast<int>(row), static_cast<int>(column), item);
  }
  StringGrid1->resizeColumnsToContents();
  StringGrid1->scrollToBottom();
}

// Empty when no run folder exists: none has been made yet, or making it failed.
QString TForm1::RunFolder() const { return run_dir_ ? run_dir_->path() : QString(); }

void TForm1::PaintBox1Paint() { Paint(PaintBox1->rect()); }

// Above 100%, the exposed area is mapped back to source pixels: at zoom 200, the area (100, 50,
// 40, 20) is drawn from (50, 25, 20, 10) of ze_bitmap.
void TForm1::Paint(const QRect& area) {
  if (zoom_ > 100 && !ze_bitmap.isNull()) {
    QPainter painter(PaintBox1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double factor = zoom_ / 100.0;
    const QRectF source(area.x() / factor, area.y() / factor, area.width() / factor,
                        area.height() / factor);
    painter.drawImage(QRectF(area), ze_bitmap, source);
    return;
  }
  if (!Paints(draw_bitmap.size())) return;
  QPainter painter(PaintBox1);
  painter.drawImage(0, 0, draw_bitmap);
}

void TForm1::ScrollBox1MouseWheelDown() {
  QScrollBar* bar = ScrollBox1->verticalScrollBar();
  // The step is the scroll bar's single step, set to kWheelLine in FormCreate.
  bar->setValue(WheelStep(bar->value(), bar->singleStep(), bar->minimum(), bar->maximum()));
}

void TForm1::ScrollBox1MouseWheelUp() {
  QScrollBar* bar = ScrollBox1->verticalScrollBar();
  bar->setValue(WheelStep(bar->value(), -bar->singleStep(), bar->minimum(), bar->maximum()));
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Escape reaches the window here when no shortcut took it.
  if (event->key() == Qt::Key_Escape && Running()) {
    Button2Click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Paint events of PaintBox1 are handled here and consumed. Wheel deltas are added up until they
// reach a full kWheelNotch, so small high-resolution deltas still add up to whole steps.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBox1 && event->type() == QEvent::Paint) {
    Paint(static_cast<QPaintEvent*>(event)->rect());
    return true;
  }
  if (watched == ScrollBox1->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      // Each full notch up multiplies the zoom by 1.25 and each notch down divides it, so 100
      // becomes 125, then 156.25. The remainder is used up even when no image is shown.
      zoom_rest_ += wheel->angleDelta().y();
      double zoom = zoom_;
      for (; zoom_rest_ >= kWheelNotch; zoom_rest_ -= kWheelNotch) zoom *= kZoomStep;
      for (; zoom_rest_ <= -kWheelNotch; zoom_rest_ += kWheelNotch) zoom /= kZoomStep;
      if (zoom != zoom_ && !ze_bitmap.isNull()) SetZoom(zoom);
      return true;
    }
    // A negative delta scrolls down and a positive one scrolls up. Every wheel event on the
    // viewport is consumed, so the scroll area does not scroll a second time.
    wheel_rest_ += wheel->angleDelta().y();
    for (; wheel_rest_ <= -kWheelNotch; wheel_rest_ += kWheelNotch) {
      ScrollBox1MouseWheelDown();
    }
    for (; wheel_rest_ >= kWheelNotch; wheel_rest_ -= kWheelNotch) {
      ScrollBox1MouseWheelUp();
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace orvello
