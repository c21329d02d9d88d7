#ifndef ORVELLO_LIB_BATCH_RESULTS_FILES_H_
#define ORVELLO_LIB_BATCH_RESULTS_FILES_H_

// The results files of a batch, built from its results stream one record
// at a time: memory does not grow with the number of drawings.

#include <filesystem>
#include <string>
#include <vector>

#include "batch/report.h"
#include "batch/stream.h"

namespace orvello::batch {

// Returns the name of the report's `page`-th page (from 1) of `pages`,
// relative to the output folder: "report/page-001.html" (at least three
// digits).
std::string ReportPageName(size_t page, size_t pages);

// Writes into `out`, from the records of `stream` for the drawings
// `indexes` in that order (a drawing without a record is left out):
// results.csv, results.json and report.html. The report is one page up
// to kReportPageSize drawings; beyond, report.html is an index (summary,
// capacity histogram, a link per page) and the drawings are on pages in
// kReportFolder, whose earlier pages beyond the new ones are removed.
// Returns "" or the file that could not be written. Sets `*tally` to the
// counts of the records written.
std::string WriteResultsFiles(const std::filesystem::path& out, const ResultsStream& stream,
                              const std::vector<size_t>& indexes, const BatchSummary& summary,
                              Tally* tally);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_RESULTS_FILES_H_
