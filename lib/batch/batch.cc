#include "batch/batch.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <system_error>
#include <thread>

#include "batch/inspect.h"
#include "batch/output.h"
#include "batch/results_files.h"
#include "batch/stop.h"
#include "batch/thumbnail.h"
#include "batch/tool_steps.h"
#include "common/safe_file.h"
#include "exchange/provenance.h"

namespace orvello::batch {
namespace {

std::string Encode(const cv::Mat& image, const std::vector<int>& parameters) {
  std::vector<uchar> bytes;
  cv::imencode(".jpg", image, bytes, parameters);
  return std::string(bytes.begin(), bytes.end());
}

// Takes the tools' measurement `m` into `r`: status, message and values,
// and when measured the fill levels, capacity range and curve of its discs,
// and its water image and thumbnail written.
void TakeTools(Record& r, Measurement m, const std::string& water_image,
               const std::filesystem::path& out, const BatchOptions& options) {
  r.status = m.status;
  r.message = std::move(m.message);
  r.values = std::move(m.values);
  m.drawing.release();
  if (r.status != Status::kMeasured) return;
  r.range = CapacityRangeOf(m.profile, options.scale_error);
  if (m.category != 3) {
    for (const int percent : options.fill_percents) {
      r.fill.push_back({percent, FillCapacity(m.profile, percent)});
    }
    r.curve = CapacityCurve(m.profile);
  }
  // Both images are encoded before either is written: a failure leaves
  // no image behind. The same encoder and settings as the tools' eau.jpg.
  const std::string water = Encode(m.water, {});
  const std::string thumbnail_name = ThumbnailName(water_image);
  const std::string thumbnail = ThumbnailJpeg(m.water, kWaterThumbnailQuality);
  const std::pair<std::string, const std::string*> images[] = {{water_image, &water},
                                                               {thumbnail_name, &thumbnail}};
  for (const auto& [name, bytes] : images) {
    if (WriteWhole(out / name, *bytes) != WriteOutcome::kWritten) {
      std::error_code ignored;
      std::filesystem::remove(out / water_image, ignored);
      r.status = Status::kImageNotWritten;
      r.message = "Cannot write the water image " + (out / name).string();
      return;
    }
  }
  r.water_image = water_image;
  r.thumbnail = thumbnail_name;
}

// Returns the reader of a worker.
std::unique_ptr<DrawingReader> MakeReader(const BatchOptions& options) {
  return options.drawing_reader ? options.drawing_reader() : MakePlatesReader();
}

// Returns the `index`-th job of `jobs` as a run of `options` measures it.
Job JobOfRun(const JobSource& jobs, size_t index, const BatchOptions& options) {
  Job job = jobs.Get(index);
  // Without the profile measurement nothing finds the side: the tools
  // measure the left, as they always did.
  if (options.refined.skip && !job.side) job.side = profile::Side::kLeft;
  return job;
}

// The record of `job` measured by its tool alone (--tools-only).
Record ToolsOnly(const Job& job, const std::string& water_image, const std::filesystem::path& out,
                 const BatchOptions& options) {
  Record r{.job = job};
  r.refined.skipped = true;
  TakeTools(r, MeasureWithTool(job), water_image, out, options);
  return r;
}

// The record of `job` measured by the profile measurement first, then by
// its tool on the side the profile measured: the category found when the
// row asks for it, the pixel size of the drawing's bar or of the given
// dpi and scale (options.prefer), each held against the other and against
// the drawing.
Record WithProfile(const Job& job, const std::string& water_image, const std::filesystem::path& out,
                   const BatchOptions& options, DrawingReader& reader) {
  Record r{.job = job};
  Measurement m = Load(job, true);
  if (m.drawing.empty()) {
    r.status = m.status;
    r.message = std::move(m.message);
    return r;
  }
  Found& found = r.found;
  // Letters and bars are told apart by their size on the paper.
  const double letters_dpi = m.dpi > 0 ? m.dpi : kAssumedDpi;
  const plates::DrawingInspection seen = reader.Inspect(m.drawing, letters_dpi);
  const plates::ScaleReading& bar = seen.scale;
  const bool has_bar = std::isfinite(bar.pixel_cm) && bar.pixel_cm > 0;
  if (has_bar) {
    found.pixel_cm_bar = bar.pixel_cm;
    found.bar_text = bar.text;
  }
  if (m.scale_from_bar && !has_bar) {
    r.status = Status::kBadArguments;
    r.message = std::move(m.no_scale);
    return r;
  }
  if (!m.scale_from_bar) found.pixel_cm_given = PixelCm(m.dpi, m.scale);
  const bool use_bar = has_bar && (m.scale_from_bar || options.prefer == Prefer::kBar);
  found.pixel_source = use_bar ? "bar" : "given";

  const plates::CategoryFinding& finding = seen.category;
  if (m.category_auto) {
    if (finding.category < 1 || finding.category > 3) {
      r.status = Status::kNoReference;
      r.message =
          InRow(job, "category",
                "no vessel drawing found to take its category from (" + finding.reason + ")");
      return r;
    }
    m.category = finding.category;
    found.category_source = "drawing";
    found.category_reason = finding.reason;
  } else {
    found.category_source = "given";
  }
  found.category = m.category;

  profile::ProfileParams params;
  params.dpi = use_bar ? 2.54 / found.pixel_cm_bar : m.dpi;
  params.scale = use_bar ? 1 : m.scale;
  params.category = m.category;
  params.side = job.side;
  params.scale_error = options.scale_error;
  params.fill_percents = options.fill_percents;
  r.refined = MeasureProfileRecord(m.drawing, params, options.refined);
  profile::ProfileResult& result = r.refined.result;
  if (has_bar && !m.scale_from_bar &&
      !plates::ScalesAgree(found.pixel_cm_bar, found.pixel_cm_given)) {
    AddDoubt(&result, profile::kWarnScaleDisagrees);
  }
  if (!m.category_auto && CategoryContradicted(m.category, finding)) {
    AddDoubt(&result, profile::kWarnCategoryContradicts);
  }

  // The tools measure the side the profile measured, with the given dpi
  // and scale whenever the row gives them (their values are then those of
  // the tool's own results file for the row), else with the bar's.
  const bool right =
      result.side ? *result.side == profile::Side::kRight : job.side == profile::Side::kRight;
  if (m.scale_from_bar) {
    m.dpi = 2.54 / found.pixel_cm_bar;
    m.scale = 1;
  }
  const cv::Mat drawing = m.drawing;
  Measurement tools = MeasureTools(std::move(m), right);
  const int category = tools.category;
  HoldAgainstTool(
      &r.refined, category,
      tools.status == Status::kMeasured ? tools.values.Find(ValueId::kVolume) : std::nullopt);
  WriteOverlay(&r.refined, drawing, out, OverlayImageName(water_image));
  TakeTools(r, std::move(tools), water_image, out, options);
  return r;
}

// The record of a manifest row naming a profile file: the profile
// integration's values, its fill levels and curve in the tools' places.
Record ProfileFileRecord(const Job& job, const BatchOptions& options) {
  Record r{.job = job, .status = Status::kMeasured};
  std::string error;
  r.refined = MeasureProfileFile(job, options.fill_percents, &error);
  if (!error.empty()) {
    std::error_code ignored;
    r.status =
        std::filesystem::exists(job.path, ignored) ? Status::kUnreadable : Status::kMissingFile;
    r.message = error;
    return r;
  }
  for (const auto& [percent, capacity] : r.refined.result.fill_levels_cl) {
    r.fill.push_back({percent, capacity});
  }
  for (const profile::CurvePoint& p : r.refined.result.capacity_curve) {
    r.curve.push_back({p.height_cm, p.capacity_cl});
  }
  return r;
}

std::string Outcome(const Record& r) {
  std::string outcome(StatusName(r.status));
  if (!r.message.empty()) outcome += " - " + r.message;
  return outcome;
}

// Returns "" when the input is a folder or a regular file, else why it
// cannot be used.
std::string InputProblem(const BatchOptions& options) {
  const Lang lang = options.lang;
  std::error_code error;
  const auto status = std::filesystem::status(options.input, error);
  if (!std::filesystem::exists(status)) return Say(lang, Text::kNoInput, {options.input.string()});
  const bool folder = std::filesystem::is_directory(status);
  if (!folder && !std::filesystem::is_regular_file(status)) {
    return Say(lang, Text::kNotRegular, {options.input.string()});
  }
  if (folder && (options.defaults.category.empty() || options.defaults.dpi.empty() ||
                 options.defaults.scale.empty())) {
    return Say(lang, Text::kFolderNeeds);
  }
  return "";
}

// Takes the output folder `out` for a batch: created, locked by `lock`, and
// free of an earlier batch's files (removed when `overwrite`; kept when
// `resume`, but for temporary files and links in the place of the batch's
// folders). Returns "" or why it cannot be used.
std::string TakeOutputFolder(const std::filesystem::path& out, bool overwrite, bool resume,
                             Lang lang, FolderLock& lock) {
  if (std::string problem = PrepareOutputFolder(out); !problem.empty()) return problem;
  if (std::string problem = lock.Take(out); !problem.empty()) {
    return lock.held_by_another() ? Say(lang, Text::kLocked, {out.string()}) : problem;
  }
  const std::vector<std::string> earlier = EarlierBatchFiles(out);
  if (!earlier.empty() && !overwrite && !resume) {
    std::string names;
    for (const std::string& name : earlier) names += (names.empty() ? "" : ", ") + name;
    return Say(lang, Text::kEarlierBatch, {out.string(), names});
  }
  const std::string problem =
      resume && !overwrite ? RemoveUnfinished(out) : RemoveEarlierBatch(out);
  if (!problem.empty()) return problem;
  std::error_code error;
  for (const char* folder : {kThumbnailFolder, kOverlayThumbnailFolder}) {
    std::filesystem::create_directories(out / folder, error);
    if (error) return Say(lang, Text::kCannotUseFolder, {(out / folder).string(), error.message()});
  }
  return "";
}

// Returns the files of the output folder that `record` names.
std::vector<std::string> RecordFiles(const Record& record) {
  std::vector<std::string> names = record.exchange.export_files;
  for (const std::string* name :
       {&record.water_image, &record.thumbnail, &record.refined.overlay_image,
        &record.refined.overlay_thumbnail}) {
    if (!name->empty()) names.push_back(*name);
  }
  return names;
}

// Returns true when every file `record` names in the output folder `out`
// is there, as a regular file.
bool FilesPresent(const Record& record, const std::filesystem::path& out) {
  const std::vector<std::string> names = RecordFiles(record);
  std::error_code error;
  return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(out / name, error));
  });
}

// Returns true when the stream's record of drawing `index` stands for
// `job` as it is now, so that the drawing need not be measured again. A
// failure that may pass (an image not written, the memory or the image
// library failing) is tried again; the others would fail the same way on
// the same file and row.
bool Keeps(const ResultsStream& stream, const Job& job, size_t index,
           const std::filesystem::path& out) {
  const std::optional<StreamEntry> entry = stream.Find(index);
  return entry && entry->record.status != Status::kImageNotWritten &&
         entry->record.status != Status::kError && FilesPresent(entry->record, out) &&
         entry->key ==
             RecordKey(job, index, stream.header(), exchange::Sha256File(job.path.string()));
}

// The header of the results stream of a run of `options` over `jobs`.
StreamHeader HeaderOf(const BatchOptions& options, const JobSource& jobs) {
  return StreamHeader{.count = jobs.size(),
                      .shard_index = options.shard_index,
                      .shard_count = options.shard_count,
                      .input = options.input.string(),
                      .provenance = ProvenanceOf(options),
                      .fill_percents = options.fill_percents,
                      .scale_error = options.scale_error,
                      .extra_columns = jobs.extra_columns()};
}

BatchSummary SummaryOf(const StreamHeader& header, CsvFormat csv_format, Lang lang) {
  return BatchSummary{.input = header.input,
                      .fill_percents = header.fill_percents,
                      .scale_error = header.scale_error,
                      .provenance = header.provenance,
                      .extra_columns = header.extra_columns,
                      .csv_format = csv_format,
                      .lang = lang,
                      .tools_only = ToolsOnly(header.provenance)};
}

// Returns the summary line of `tally` over `drawings` written into `out`.
std::string DoneLine(const Tally& tally, size_t drawings, const std::filesystem::path& out,
                     Lang lang) {
  const std::string measured = std::to_string(tally.measured),
                    failed = std::to_string(tally.failed);
  if (tally.check) {
    return Say(
        lang, Text::kDoneCheck,
        {std::to_string(drawings), measured, std::to_string(tally.check), failed, out.string()});
  }
  return Say(lang, Text::kDone, {std::to_string(drawings), measured, failed, out.string()});
}

}  // namespace

std::string WaterImageName(const Job& job, size_t index, size_t count) {
  const size_t digits = std::max<size_t>(3, std::to_string(count).size());
  std::string number = std::to_string(index + 1);
  number.insert(0, digits - std::min(digits, number.size()), '0');
  return std::string(kWaterFolder) + "/" + number + "-" +
         SafeFileName(std::filesystem::path(job.file).stem().string()) + ".jpg";
}

std::string ThumbnailName(std::string_view water_image) {
  return std::string(kThumbnailFolder) + "/" +
         std::filesystem::path(water_image).filename().string();
}

Record MeasureJob(const Job& job, const std::string& water_image, const std::filesystem::path& out,
                  const BatchOptions& options, DrawingReader* reader) {
  try {
    Record r;
    if (IsProfileCategory(job.category)) {
      r = ProfileFileRecord(job, options);
    } else if (options.refined.skip) {
      r = ToolsOnly(job, water_image, out, options);
    } else {
      std::unique_ptr<DrawingReader> own;
      if (!reader) {
        own = MakeReader(options);
        reader = own.get();
      }
      r = WithProfile(job, water_image, out, options, *reader);
    }
    const int category = r.found.category ? r.found.category : ParseCategory(job.category);
    const bool section = category == 1 || category == 2 || IsProfileCategory(job.category);
    r.exchange = Weigh(r.refined.result, section, options.exchange.density);
    const std::string overlay = OverlayImageName(water_image);
    r.exchange.export_files = ExportProfile(
        r.refined.result, out, overlay.substr(0, overlay.rfind('.')), options.exchange);
    r.exchange.sha256 = exchange::Sha256File(job.path.string());
    return r;
  } catch (const std::exception& e) {
    return Record{.job = job,
                  .status = Status::kError,
                  .message = std::string("Measurement failed: ") + e.what()};
  }
}

bool ParseShard(std::string_view text, int* index, int* count) {
  const size_t bar = text.find('/');
  if (bar == std::string_view::npos) return false;
  const auto whole = [](std::string_view digits, int* value) {
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, *value);
    return !digits.empty() && error == std::errc() && stop == end;
  };
  int k = 0, n = 0;
  if (!whole(text.substr(0, bar), &k) || !whole(text.substr(bar + 1), &n)) return false;
  if (n < 1 || n > kMostShards || k < 0 || k > n) return false;
  *index = k == 0 ? n : k;
  *count = n;
  return true;
}

std::vector<size_t> ShardIndexes(size_t total, int index, int count) {
  std::vector<size_t> indexes;
  for (size_t i = static_cast<size_t>(index - 1); i < total; i += static_cast<size_t>(count)) {
    indexes.push_back(i);
  }
  return indexes;
}

std::string MeasureAll(const JobSource& jobs, const std::vector<size_t>& indexes,
                       const BatchOptions& options, ResultsStream& stream, Progress& progress) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int most = static_cast<int>(std::clamp<size_t>(indexes.size(), 1, kMostWorkers));
  const int workers = std::clamp(options.workers > 0 ? options.workers : cores, 1, most);
  // The workers fill the cores already: the image library's own threads
  // would only compete with them (measured: no gain on 2 cores).
  const int library_threads = cv::getNumThreads();
  if (workers > 1) cv::setNumThreads(1);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed_stream{false};
  const auto work = [&] {
    // One reader per worker: a reader is not thread-safe.
    std::unique_ptr<DrawingReader> reader;
    for (;;) {
      if (StopRequested() || failed_stream) return;
      const size_t n = next++;
      if (n >= indexes.size()) return;
      const size_t i = indexes[n];
      const Job job = JobOfRun(jobs, i, options);
      // Out of memory even for the record of the failure: the status alone
      // says it, and the worker goes on.
      Record record;
      try {
        if (stream.resumed() && Keeps(stream, job, i, options.out)) {
          progress.Done(job.file, Say(options.lang, Text::kMeasuredBefore), false);
          continue;
        }
        if (!reader && !options.refined.skip) reader = MakeReader(options);
        record = MeasureJob(job, WaterImageName(job, i, jobs.size()), options.out, options,
                            reader.get());
      } catch (const std::exception&) {
        record = Record{.job = job, .status = Status::kError};
      }
      const std::string key = RecordKey(job, i, stream.header(), record.exchange.sha256);
      if (!stream.Append(i, key, record)) {
        failed_stream = true;
        return;
      }
      progress.Done(job.file, Outcome(record), record.status != Status::kMeasured);
    }
  };
  {
    std::vector<std::jthread> threads;
    try {
      for (int t = 1; t < workers; ++t) threads.emplace_back(work);
    } catch (const std::system_error& e) {
      progress.Note("Started " + std::to_string(threads.size() + 1) + " of " +
                    std::to_string(workers) + " workers (the system refuses more: " + e.what() +
                    "); going on with them");
    }
    work();
  }
  cv::setNumThreads(library_threads);
  return failed_stream
             ? Say(options.lang, Text::kCannotWrite, {(options.out / kStreamName).string()})
             : "";
}

Provenance ProvenanceOf(const BatchOptions& options) {
  Provenance p;
  p.version = std::string(exchange::ProgramVersion());
  std::string fill, formats;
  for (const int percent : options.fill_percents) {
    if (!fill.empty()) fill += ',';
    fill += std::to_string(percent);
  }
  for (const exchange::Format format : options.exchange.export_formats) {
    if (!formats.empty()) formats += ',';
    formats += exchange::FormatName(format);
  }
  const JobDefaults& d = options.defaults;
  p.parameters = {
      {"input", options.input.string()},
      {"category", d.category},
      {"dpi", d.dpi},
      {"scale", d.scale},
      {"mirror", d.side == profile::Side::kRight ? "1" : "0"},
      {"fill", fill},
      {"scale_error", FormatValue(options.scale_error)},
      {"surface", std::string(profile::SurfaceName(options.refined.surface))},
      {"wall_cm", FormatValue(options.refined.wall_cm)},
      {"base_cm", FormatValue(options.refined.base_cm)},
      {"density", FormatValue(options.exchange.density)},
      {"export", formats},
  };
  // Said only when asked, so that every other run's parameters read as before.
  if (options.refined.skip) {
    p.parameters.emplace_back("profile", "no");
  } else {
    // What changes the profile measurement's results besides the above: the
    // side left to find or given, the pixel size preferred, and whether
    // this machine reads bar labels at all.
    p.parameters.emplace_back("side", d.side ? profile::SideName(*d.side) : "auto");
    p.parameters.emplace_back("prefer", plates::PreferName(options.prefer));
    p.parameters.emplace_back("bar_labels", BarLabelsReadable() ? "read" : "unread");
  }
  return p;
}

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
  const Lang lang = options.lang;
  if (const std::string problem = InputProblem(options); !problem.empty()) {
    err << TerminalText(problem) << '\n';
    return kBatchUnusable;
  }
  JobSource jobs;
  if (const std::string problem = std::filesystem::is_directory(options.input)
                                      ? jobs.ListFolder(options.input, options.defaults)
                                      : jobs.ReadManifest(options.input, options.defaults);
      !problem.empty()) {
    err << TerminalText(problem) << '\n';
    return kBatchUnusable;
  }
  const std::vector<size_t> indexes =
      ShardIndexes(jobs.size(), options.shard_index, options.shard_count);
  if (indexes.empty()) {
    err << TerminalText(Say(lang, Text::kNoDrawing, {options.input.string()})) << '\n';
    return kBatchUnusable;
  }
  FolderLock lock;
  if (const std::string problem =
          TakeOutputFolder(options.out, options.overwrite, options.resume, lang, lock);
      !problem.empty()) {
    err << TerminalText(problem) << '\n';
    return kBatchUnusable;
  }
  ResultsStream stream;
  if (const std::string problem =
          stream.Create(options.out / kStreamName, HeaderOf(options, jobs), options.resume);
      !problem.empty()) {
    err << TerminalText(Say(lang, Text::kCannotWrite, {problem})) << '\n';
    return kBatchUnusable;
  }
  if (stream.resumed() && !options.quiet) {
    err << Say(lang, Text::kResumed,
               {std::to_string(stream.size()), std::to_string(indexes.size())})
        << '\n';
  }

  std::string stream_problem;
  {
    const StopSignals signals(Say(lang, Text::kStopping));
    Progress progress(err, options.terminal, options.quiet, static_cast<int>(indexes.size()), lang);
    stream_problem = MeasureAll(jobs, indexes, options, stream, progress);
    progress.Finish();
  }
  if (!stream_problem.empty()) err << TerminalText(stream_problem) << '\n';

  Tally tally;
  const BatchSummary summary = SummaryOf(stream.header(), options.csv_format, lang);
  if (const std::string problem = WriteResultsFiles(options.out, stream, indexes, summary, &tally);
      !problem.empty()) {
    err << TerminalText(Say(lang, Text::kCannotWrite, {problem})) << '\n';
    return kBatchUnusable;
  }
  if (!stream_problem.empty()) return kBatchUnusable;
  const size_t done = tally.measured + tally.failed;
  if (done < indexes.size()) {
    out << Say(lang, Text::kInterrupted,
               {std::to_string(tally.measured), std::to_string(indexes.size())})
        << '\n';
    return kBatchInterrupted;
  }
  out << TerminalText(DoneLine(tally, done, options.out, lang)) << '\n';
  return tally.failed ? kBatchSomeFailed : kBatchAllMeasured;
}

namespace {

// Returns true when `name` stays inside the folder it is relative to.
bool InsideName(const std::string& name) {
  const std::filesystem::path path(name);
  if (path.empty() || path.is_absolute()) return false;
  for (const std::filesystem::path& part : path) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

// Copies the file `name` of the folder `from` into the folder `to`.
// Returns "" or why not.
std::string CopyOutputFile(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& name) {
  if (!InsideName(name)) return "a record names a file outside its folder: " + name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(from / name, error))) {
    return "missing file " + (from / name).string();
  }
  std::ifstream file(from / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (!file) return "cannot read " + (from / name).string();
  std::filesystem::create_directories((to / name).parent_path(), error);
  if (WriteWhole(to / name, bytes.str()) != WriteOutcome::kWritten) {
    return "cannot write " + (to / name).string();
  }
  return "";
}

}  // namespace

int RunMerge(const std::filesystem::path& out, const std::vector<std::filesystem::path>& shards,
             bool overwrite, CsvFormat csv_format, Lang lang, std::ostream& out_stream,
             std::ostream& err) {
  const auto fail = [&](const std::string& problem) {
    err << TerminalText(problem) << '\n';
    return kBatchUnusable;
  };
  std::vector<std::unique_ptr<ResultsStream>> streams;
  // Each shard's lock is held while it is read: a shard still being
  // measured is not merged half done.
  std::vector<std::unique_ptr<FolderLock>> shard_locks;
  std::error_code error;
  for (const std::filesystem::path& shard : shards) {
    if (std::filesystem::equivalent(shard, out, error)) {
      return fail(Say(lang, Text::kOutIsShard, {out.string()}));
    }
    shard_locks.push_back(std::make_unique<FolderLock>());
    if (std::filesystem::exists(shard / kStreamName, error) &&
        !shard_locks.back()->Take(shard).empty() && shard_locks.back()->held_by_another()) {
      return fail(Say(lang, Text::kLocked, {shard.string()}));
    }
    streams.push_back(std::make_unique<ResultsStream>());
    if (const std::string problem = streams.back()->Read(shard / kStreamName); !problem.empty()) {
      return fail(Say(lang, Text::kNotAShard, {problem}));
    }
  }
  if (streams.empty()) return fail(Say(lang, Text::kNoShards));
  StreamHeader header = streams.front()->header();
  header.shard_index = header.shard_count = 1;
  for (size_t s = 1; s < streams.size(); ++s) {
    StreamHeader other = streams[s]->header();
    other.shard_index = other.shard_count = 1;
    if (!(other == header)) {
      return fail(Say(lang, Text::kShardOfOther, {shards[s].string(), shards[0].string()}));
    }
  }
  // The drawing's last shard that holds it gives its record.
  std::vector<int> owner(header.count, -1);
  for (size_t s = 0; s < streams.size(); ++s) {
    for (size_t i = 0; i < header.count; ++i) {
      if (streams[s]->Has(i)) owner[i] = static_cast<int>(s);
    }
  }
  const size_t missing = static_cast<size_t>(std::count(owner.begin(), owner.end(), -1));
  if (missing) {
    const size_t first =
        static_cast<size_t>(std::find(owner.begin(), owner.end(), -1) - owner.begin());
    return fail(
        Say(lang, Text::kShardsMissing,
            {std::to_string(missing), std::to_string(header.count), std::to_string(first + 1)}));
  }
  FolderLock lock;
  if (const std::string problem = TakeOutputFolder(out, overwrite, false, lang, lock);
      !problem.empty()) {
    return fail(problem);
  }
  ResultsStream merged;
  if (const std::string problem = merged.Create(out / kStreamName, header, false);
      !problem.empty()) {
    return fail(Say(lang, Text::kCannotWrite, {problem}));
  }
  merged.set_sync_each_line(false);
  for (size_t i = 0; i < header.count; ++i) {
    const ResultsStream& from = *streams[owner[i]];
    const std::optional<StreamEntry> entry = from.Find(i);
    if (!entry)
      return fail("Cannot read drawing " + std::to_string(i + 1) + " of " +
                  shards[owner[i]].string());
    for (const std::string& name : RecordFiles(entry->record)) {
      if (const std::string problem = CopyOutputFile(shards[owner[i]], out, name);
          !problem.empty()) {
        return fail(problem);
      }
    }
    if (!merged.AppendLine(i, from.Line(i))) {
      return fail(Say(lang, Text::kCannotWrite, {(out / kStreamName).string()}));
    }
  }
  if (!merged.SyncNow()) return fail(Say(lang, Text::kCannotWrite, {(out / kStreamName).string()}));
  std::vector<size_t> indexes(header.count);
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
  Tally tally;
  if (const std::string problem =
          WriteResultsFiles(out, merged, indexes, SummaryOf(header, csv_format, lang), &tally);
      !problem.empty()) {
    return fail(Say(lang, Text::kCannotWrite, {problem}));
  }
  out_stream << TerminalText(Say(
                    lang, Text::kMerged,
                    {std::to_string(header.count), std::to_string(shards.size()), out.string()}))
             << '\n'
             << TerminalText(DoneLine(tally, header.count, out, lang)) << '\n';
  return tally.failed ? kBatchSomeFailed : kBatchAllMeasured;
}

}  // namespace orvello::batch
