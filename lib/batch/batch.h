#ifndef ORVELLO_LIB_BATCH_BATCH_H_
#define ORVELLO_LIB_BATCH_BATCH_H_

// A batch: every drawing of a manifest or folder measured in parallel, its
// water image written into the output folder, then results.csv,
// results.json and report.html.

#include <filesystem>
#include <opencv2/core.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "batch/exchange.h"
#include "batch/inspect.h"
#include "batch/manifest.h"
#include "batch/profile_record.h"
#include "batch/progress.h"
#include "batch/report.h"
#include "batch/stream.h"
#include "batch/text.h"

namespace orvello::batch {

// Exit statuses of a batch. A drawing counts as measured when its headline
// (HeadlineOf: the profile measurement's; with --tools-only the tool's) is
// measured, `check` included; one the profile measurement refuses failed.
inline constexpr int kBatchAllMeasured = 0;
inline constexpr int kBatchSomeFailed = 1;
inline constexpr int kBatchUnusable = 2;  // manifest, folder or output folder
// Stopped by SIGINT or SIGTERM: the drawings done are in the results files,
// and --resume goes on with the others.
inline constexpr int kBatchInterrupted = 3;

// Names in the output folder.
inline constexpr char kCsvName[] = "results.csv";
inline constexpr char kJsonName[] = "results.json";
inline constexpr char kReportName[] = "report.html";
inline constexpr char kWaterFolder[] = "eau";
inline constexpr char kThumbnailFolder[] = "eau/thumbs";

// The most workers a batch starts, whatever -j asks.
inline constexpr int kMostWorkers = 64;

struct BatchOptions {
  std::filesystem::path input;  // a CSV manifest or a folder
  std::filesystem::path out = "orvello-results";
  JobDefaults defaults;                            // a folder's parameters
  double scale_error = 0;                          // REQUIRES: 0 <= scale_error < 1
  std::vector<int> fill_percents = {100, 90, 80};  // REQUIRES: each in 0..100
  int workers = 0;                                 // 0: one per core
  bool overwrite = false;                          // replace an earlier batch's files
  bool terminal = false;                           // progress as a redrawn bar
  bool quiet = false;                              // no progress at all
  ProfileOptions refined;                          // the profile measurement's reading
  ExchangeOptions exchange;                        // exports and the clay's density
  bool resume = false;                             // go on with the output folder's earlier batch
  int shard_index = 1;  // measure the drawings shard_index, shard_index + shard_count, ...
  int shard_count = 1;  // (numbered from 1); REQUIRES: 1 <= shard_index <= shard_count
  CsvFormat csv_format = CsvFormat::kPlain;
  Lang lang = Lang::kEn;  // of the messages and the report
  // The pixel size that measures a drawing with both a scale bar and a
  // given dpi and scale.
  Prefer prefer = Prefer::kBar;
  // Makes each worker's reader of categories and scale bars; empty: the
  // plates library's (MakePlatesReader). Tests give their own.
  DrawingReaderMaker drawing_reader{};
};

// Sets *index and *count from a shard "K/N": N from 1 to kMostShards and K
// from 1 to N, where K = 0 stands for N (for schedulers that count from 0).
// Returns false for anything else.
inline constexpr int kMostShards = 1000000;
bool ParseShard(std::string_view text, int* index, int* count);

// Returns the places (from 0) of the drawings of shard `index` of `count`
// among `total` drawings: index - 1, index - 1 + count, ...
std::vector<size_t> ShardIndexes(size_t total, int index, int count);

// Returns the name of the water image of the `index`-th (from 0) of
// `count` drawings, relative to the output folder: "eau/" then the number
// from 1, zero-padded to at least three digits, "-", the drawing's file
// stem made safe (SafeFileName: at most kLongestStem characters), ".jpg";
// e.g. "eau/007-vase.jpg".
std::string WaterImageName(const Job& job, size_t index, size_t count);

// Returns the name of the thumbnail of `water_image`, in kThumbnailFolder:
// "eau/007-vase.jpg" has "eau/thumbs/007-vase.jpg".
std::string ThumbnailName(std::string_view water_image);

// Measures `job` and writes its images into `out`: its water image as
// `water_image`, its thumbnail (ThumbnailName) and its overlay
// (OverlayImageName). Unless options.refined.skip, the profile measurement
// comes first: `reader` (made from options when null) finds the category of
// a row that says "auto" and reads the drawing's scale bar; the pixel size
// measured with is the bar's or the given one (options.prefer; the bar's
// alone for a row without dpi or scale), a bar more than 1 % from the
// given one and a category the drawing clearly contradicts make the
// profile's result `check`; then the tool measures the drawing flipped when
// the side measured is the right, with the given dpi and scale (the bar's
// when none is given). With options.refined.skip the tool alone measures,
// flipped when the side given is the right. The tool's fill levels,
// capacity range and curve are added when it measured. Never throws: an
// exception of the image library or a lack of memory becomes a record with
// status kError.
Record MeasureJob(const Job& job, const std::string& water_image, const std::filesystem::path& out,
                  const BatchOptions& options, DrawingReader* reader = nullptr);

// Measures the drawings `indexes` of `jobs` by options.workers threads (one
// per core when 0), each taking the next drawing not yet taken, and
// appends each record to `stream` as soon as it is done; reports each one
// to `progress`. A drawing whose stream already holds a record made under
// the same key (RecordKey: same row, place, parameters and file content)
// with its images still in the output folder is not measured again,
// unless that record's failure may pass (kImageNotWritten, kError). Takes
// no new drawing once StopRequested(). The workers are at most
// kMostWorkers and the number of drawings; when the system cannot start as
// many threads, the batch goes on with those started and says so through
// `progress` (Note). With more than one worker the image library runs
// single-threaded meanwhile. Returns "", or why the results stream could
// not be written (the batch stops taking drawings then). What was measured
// is in the stream.
std::string MeasureAll(const JobSource& jobs, const std::vector<size_t>& indexes,
                       const BatchOptions& options, ResultsStream& stream, Progress& progress);

// Returns the provenance of a run of `options`: this program's version and
// every parameter that changes a result.
Provenance ProvenanceOf(const BatchOptions& options);

// Runs the batch of `options`: reads the jobs, takes the output folder
// (creates it, locks it against other batches, refuses it when it holds an
// earlier batch's files unless options.overwrite, which removes them
// first), measures the jobs, writes the output folder, says the summary on
// `out` and every problem that stops the batch on `err` (progress goes to
// `err` too; control characters are replaced by '?'). Returns
// kBatchAllMeasured, kBatchSomeFailed, or kBatchUnusable when the input or
// the output folder cannot be used (nothing is measured then) or a results
// file cannot be written, kBatchInterrupted when stopped by a signal.
// Every record is appended to the results stream (kStreamName) as soon as
// it is measured, and the results files are built from the stream, also
// when interrupted. With options.resume, an earlier batch's files are
// kept and its stream goes on (a drawing measured before is kept, see
// MeasureAll); with a shard, only its drawings are measured and written.

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err);

// Combines the output folders `shards` of one batch run in shards into
// `out`, as one run of the whole batch would have written it: every shard
// must come from the same batch (manifest, parameters, version), none may
// be locked by a batch still measuring it, and together they must hold
// every drawing. Their images are copied; `out` is
// taken as RunBatch takes its output folder (`overwrite` replaces an
// earlier batch's files). Messages in `lang`. Returns kBatchAllMeasured,
// kBatchSomeFailed (some drawings failed), or kBatchUnusable.
int RunMerge(const std::filesystem::path& out, const std::vector<std::filesystem::path>& shards,
             bool overwrite, CsvFormat csv_format, Lang lang, std::ostream& out_stream,
             std::ostream& err);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_BATCH_H_
