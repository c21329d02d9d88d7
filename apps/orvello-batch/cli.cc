/*
 * Turns the orvello-batch command line into one of three runs: a plate measurement when any
 * argument is --plates, a merge of shard folders when the first argument is merge, or else a batch
 * described by BatchOptions. Each run declares its options on a CLI11 app, and CLI11 checks them
 * with the validators below. Only after a successful parse are the checked strings converted into
 * typed fields, so the parse helpers read the same text twice. Help and --version end through
 * CLI11's exit path with status 0, and any other parse error writes its message and yields
 * kBatchUnusable.
 */
#include "cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>
#include <string>

#include "exchange/exchange.h"
#include "exchange/provenance.h"
#include "plates_cli.h"

namespace orvello::batch {
namespace {

// Accepts text that ParseNumber reads as a finite value above 0. CLI11 treats the returned empty
// string as success and any other string as the error message. isfinite rejects both infinities
// and NaN.
CLI::Validator PositiveNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const double value = ParseNumber(text);
        return std::isfinite(value) && value > 0 ? "" : "not a finite number above 0: " + text;
      },
      "NUMBER > 0");
}

// Same rule as PositiveNumber, but read with ParseScale, so a ratio such as 1:3 passes as well as
// 0.5. The lambda leaves the text unchanged.
CLI::Validator PositiveScale() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const double value = ParseScale(text);
        return std::isfinite(value) && value > 0 ? "" : "not a scale above 0: " + text;
      },
      "SCALE > 0, e.g. 0.5 or 1:3");
}

// Passes when either ParseCategory or IsAutoCategory accepts the text.
CLI::Validator Category() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return ParseCategory(text) || IsAutoCategory(text)
                   ? ""
                   : "the category must be 1, 2, 3 or auto, not " + text;
      },
      "1|2|3|auto");
}

// No isfinite call is needed: NaN fails both comparisons and infinity fails the upper bound. So
// 0.01 passes, and 1 or inf is refused.
CLI::Validator ScaleError() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const double value = ParseNumber(text);
        return value >= 0 && value < 1 ? "" : "the scale error must be at least 0 and below 1";
      },
      "0 <= E < 1");
}

// Parses into a scratch vector only to learn whether the list is valid. ParseCommandLine parses
// the same text again into options.exchange.export_formats after the parse.
CLI::Validator ExportFormats() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::vector<exchange::Format> formats;
        return exchange::ParseFormatList(text, &formats)
                   ? ""
                   : "export formats are csv, svg, dxf: " + text;
      },
      "csv,svg,dxf");
}

// Parses into scratch integers; the real shard index and count are filled after the parse, and
// only when --shard was given.
CLI::Validator Shard() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        int index = 0, count = 0;
        return ParseShard(text, &index, &count)
                   ? ""
                   : "a shard is K/N with N from 1 to " + std::to_string(kMostShards) +
                         " and K from 1 to N (0 stands for N): " + text;
      },
      "K/N");
}

// The options both a batch and a merge take: output format and language.
void AddPresentation(CLI::App& app, std::string& csv_format, std::string& lang) {
  // Both callers seed csv_format with en, which capture_default_str shows in the help. lang starts
  // empty, and an empty value later means the language comes from the environment.
  app.add_option("--csv-format", csv_format,
                 "results.csv as en (\",\" between fields, \".\" in numbers) or fr (\";\" and "
                 "decimal commas, with a byte-order mark, as a French spreadsheet reads it)")
      ->check(CLI::IsMember({"en", "fr"}))
      ->capture_default_str();
  app.add_option("--lang", lang,
                 "Language of the messages and the report, en or fr (default: fr when the "
                 "locale is French, else en)")
      ->check(CLI::IsMember({"en", "fr"}));
}

// Both strings have already passed IsMember, so the parse results are not checked. The language is
// taken from EnvironmentLang first and overwritten only when --lang was given, so an explicit
// --lang wins over the locale.
void ApplyPresentation(const std::string& csv_format, const std::string& lang, CsvFormat* format,
                       Lang* language) {
  ParseCsvFormat(csv_format, format);
  *language = EnvironmentLang();
  if (!lang.empty()) ParseLang(lang, language);
}

}  // namespace

bool WantsMerge(int argc, const char* const* argv) {
  // Only the first argument counts, so merge placed after an option is read as a batch input. The
  // argc test keeps a null argv[1] out of string_view.
  return argc > 1 && std::string_view(argv[1]) == "merge";
}

int RunMergeCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::string output;
  std::vector<std::string> shards;
  bool overwrite = false;
  std::string csv_format = "en", lang;
  CLI::App app(
      "Combines the output folders of a batch measured in shards (orvello-batch --shard K/N) "
      "into OUT: the same results.csv, results.json, report and images as one run of the "
      "whole batch. Every drawing must be in one of the shard folders.\nExit status: 0 all "
      "measured, 1 some failed, 2 the shards or OUT cannot be used.",
      "orvello-batch merge");
  // CLI11 fills positionals in order: the first goes to out and every later one to shards. Both
  // are required, so at least two are needed.
  app.add_option("out", output, "Output folder")->required();
  app.add_option("shards", shards, "The shard folders")->required();
  app.add_flag("--overwrite", overwrite,
               "Replace an earlier batch's files in the output folder: remove them first");
  AddPresentation(app, csv_format, lang);
  try {
    // Skipping argv[0] puts the word merge in the program-name slot, which CLI11 does not parse as
    // an argument.
    app.parse(argc - 1, argv + 1);
  } catch (const CLI::ParseError& e) {
    // app.exit writes help or the error on the given streams and returns 0 for help. Any other
    // status becomes kBatchUnusable.
    const int status = app.exit(e, out, err);
    return status == 0 ? 0 : kBatchUnusable;
  }
  CsvFormat format = CsvFormat::kPlain;
  Lang language = Lang::kEn;
  ApplyPresentation(csv_format, lang, &format, &language);
  return RunMerge(output, std::vector<std::filesystem::path>(shards.begin(), shards.end()),
                  overwrite, format, language, out, err);
}

// Each option is bound either directly to a BatchOptions field or to a string seeded from that
// field's default. The strings are converted only after a successful parse.
CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
  BatchOptions options;
  std::string input;
  // Defaults come from a default-built BatchOptions so the help shows them. output and fill are
  // copies written back after the parse.
  std::string output = options.out.string();
  std::vector<int> fill = options.fill_percents;
  CLI::App app(
      "Measures every drawing of a CSV manifest (header file,category,dpi,scale and optional "
      "mirror and side columns; relative paths from the manifest's folder) or of a folder, "
      "and writes results.csv, results.json, report.html (with its pages in report/ beyond "
      "200 drawings) and the water images into the output folder (the thumbnails of the "
      "report in eau/thumbs/). Each drawing's record is appended to results.jsonl as soon as "
      "it is measured, and the other files are built from it. Ctrl-C or SIGTERM stops taking "
      "drawings: those in progress finish, the results files are written for the drawings "
      "done, and --resume goes on later. One batch at a time "
      "writes into an output folder (it is locked), and a folder that holds an earlier "
      "batch's files is refused unless --resume or --overwrite is given; --overwrite removes "
      "them first (results.csv, results.json, results.jsonl, report.html, eau/, overlay/, "
      "report/; no other file).\nSubcommands: orvello-batch merge OUT SHARD_DIR... (see "
      "orvello-batch merge --help); orvello-batch --plates (see --plates --help).\nExit "
      "status: 0 all measured, 1 some failed, 2 input or output folder unusable (or locked by "
      "another batch), 3 interrupted. A drawing counts as measured when the profile "
      "measurement measured it (with --tools-only: when its tool did); one it refuses is a "
      "failure.",
      "orvello-batch");
  app.add_option("input", input, "CSV manifest, or folder of drawings")->required();
  app.add_option("-o,--out", output, "Output folder")->capture_default_str();
  app.add_option("--category", options.defaults.category,
                 "Category of a folder's drawings (1, 2, 3, or auto: found from each drawing); "
                 "for a manifest, of rows that leave it empty")
      ->check(Category());
  app.add_option(
         "--dpi", options.defaults.dpi,
         "Resolution in dpi of a folder's drawings; for a manifest, of rows that leave it empty")
      ->check(PositiveNumber());
  app.add_option("--scale", options.defaults.scale,
                 "Scale (drawn length / real length, 0.5 or 1:2) of a folder's drawings; for a "
                 "manifest, of rows that leave it empty")
      ->check(PositiveScale());
  std::string side = "auto";
  CLI::Option* side_option =
      app.add_option("--side", side,
                     "Side of the axis that holds the section (categories 1 and 2): left, "
                     "right, or auto (found from each drawing); for a manifest, of rows "
                     "without a side or mirror value")
          ->check(CLI::IsMember({"left", "right", "auto"}))
          ->capture_default_str();
  bool mirror = false;
  // excludes makes CLI11 refuse --mirror together with --side. After the parse, mirror becomes the
  // side word right.
  app.add_flag("--mirror", mirror, "The same as --side right")->excludes(side_option);
  std::string prefer = plates::PreferName(options.prefer);
  app.add_option("--prefer", prefer,
                 "The pixel size that measures a drawing with its own scale bar and a given "
                 "dpi and scale: bar or given (a bar more than 1 % from the given one makes "
                 "the result check either way)")
      ->check(CLI::IsMember({"bar", "given"}))
      ->capture_default_str();
  app.add_option("--scale-error", options.scale_error,
                 "Relative uncertainty of the scales, 0.01 for 1 %")
      ->check(ScaleError())
      ->capture_default_str();
  // The values are split on commas, and each one must lie in 1 to 100, e.g. --fill 50,90.
  app.add_option("--fill", fill, "Fill levels in percent of the liquid height")
      ->delimiter(',')
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  app.add_option("-j,--jobs", options.workers,
                 "Drawings measured at once (default: one per core; at most " +
                     std::to_string(kMostWorkers) +
                     ", and fewer when the system cannot start as many threads)")
      ->check(CLI::PositiveNumber);
  app.add_flag("--overwrite", options.overwrite,
               "Replace an earlier batch's files in the output folder: remove them first");
  app.add_flag("--resume", options.resume,
               "Go on with the batch in the output folder (interrupted, or with failures): a "
               "drawing measured before with the same file content and parameters is kept, "
               "the others are measured; the results are those of one whole run");
  std::string shard;
  app.add_option("--shard", shard,
                 "Measure only shard K of N: the drawings K, K + N, K + 2N, ... (from 1); "
                 "combine the shards' folders with: orvello-batch merge OUT SHARD_DIR...")
      ->check(Shard());
  std::string csv_format = "en", lang;
  AddPresentation(app, csv_format, lang);
  app.add_flag("-q,--quiet", options.quiet, "No progress on standard error");
  std::string surface(profile::SurfaceName(options.refined.surface));
  app.add_option("--surface", surface,
                 "Where the profile measurement puts the vessel's surface: on the middle of a "
                 "drawn outline (middle) or on the ink's inner edge (edge)")
      ->check(CLI::IsMember({"middle", "edge"}))
      ->capture_default_str();
  app.add_option("--wall", options.refined.wall_cm,
                 "Category 3: wall thickness in cm, for an estimate of the interior capacity")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--base", options.refined.base_cm,
                 "Category 3: base thickness in cm (0: the wall thickness)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_flag("--tools-only", options.refined.skip,
               "Only the tools' measurements, faster, in the files and report the batch wrote "
               "before the profile measurement led them: no profile measurement, no overlay, "
               "its columns left empty; nothing read from the drawing (a category auto is "
               "refused, a side not given is the left, no scale bar)");
  std::string formats;
  app.add_option("--export", formats,
                 "Write the measured profile of each drawing beside its overlay: csv, svg, dxf "
                 "or a list, e.g. csv,svg,dxf")
      ->check(ExportFormats());
  app.add_option("--density", options.exchange.density,
                 "Density of the fired clay in g/cm3, for the weights")
      ->check(PositiveNumber())
      ->capture_default_str();
  // --version also ends through the ParseError path, so like --help it returns no options and
  // status 0.
  app.set_version_flag("--version", "orvello-batch " + std::string(exchange::ProgramVersion()),
                       "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, out, err);
    return {std::nullopt, status == 0 ? 0 : kBatchUnusable};
  }
  profile::ParseSurface(surface, &options.refined.surface);
  ParseSideWord(mirror ? "right" : side, &options.defaults.side);
  plates::ParsePrefer(prefer, &options.prefer);
  // An empty string means --shard was absent, so shard_index and shard_count keep their defaults.
  if (!shard.empty()) ParseShard(shard, &options.shard_index, &options.shard_count);
  ApplyPresentation(csv_format, lang, &options.csv_format, &options.lang);
  if (!formats.empty()) exchange::ParseFormatList(formats, &options.exchange.export_formats);
  options.input = input;
  options.out = output;
  // Rebuilds the fill list without duplicates, keeping the first occurrence in command-line order:
  // --fill 90,50,90 gives 90, 50.
  options.fill_percents.clear();
  for (const int percent : fill) {
    if (std::find(options.fill_percents.begin(), options.fill_percents.end(), percent) ==
        options.fill_percents.end()) {
      options.fill_percents.push_back(percent);
    }
  }
  // isatty returns 1 only for a terminal, so any other result, including an error, records false.
  options.terminal = isatty(STDERR_FILENO) == 1;
  return {options, 0};
}

int RunCommandLine(int argc, const char* const* argv) {
  try {
    // --plates is tested before merge because WantsPlates scans every argument, so merge ...
    // --plates runs the plate mode. Only std::bad_alloc is caught here; other exceptions leave the
    // function.
    if (WantsPlates(argc, argv)) return RunPlatesCommandLine(argc, argv);
    if (WantsMerge(argc, argv)) return RunMergeCommandLine(argc, argv, std::cout, std::cerr);
    const CommandLine command = ParseCommandLine(argc, argv, std::cout, std::cerr);
    if (!command.options) return command.status;
    return RunBatch(*command.options, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "Not enough memory\n";
    return kBatchUnusable;
  }
}

}  // namespace orvello::batch
