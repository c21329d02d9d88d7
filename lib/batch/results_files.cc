/*
 * Writes results.csv, results.json and report.html from records read back one at a time from a
 * ResultsStream, so no more than one record is held in memory. A first pass over the chosen
 * indexes gathers what the heads of the files need before any row is written: the overall and
 * per-page tallies, each page's first and last drawing number, and the headline capacities for the
 * histogram. A second pass writes each record into the CSV, the JSON and either the single report
 * or its current page file. Every file goes through a SafeFileWriter that is opened first and
 * committed last; page files under kReportFolder that the new report does not name are removed
 * afterwards.
 */
#include "batch/results_files.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "common/safe_file.h"

namespace orvello::batch {
namespace {

// The records of the batch in order, read back from the stream.
template <typename Visit>
void ForEachRecord(const ResultsStream& stream, const std::vector<size_t>& indexes, Visit visit) {
  // Both passes use this helper, so page boundaries counted in the first pass match the rows
  // written in the second as long as Find gives the same answers both times.
  for (const size_t index : indexes) {
    // An index with no record in the stream is skipped without being counted.
    if (std::optional<StreamEntry> entry = stream.Find(index)) visit(index, entry->record);
  }
}

// Builds a page's navigation: a link up to ../report.html, because pages sit one folder below it,
// plus previous and next links. For example, page 1 of 3 gets only the index and next links.
std::string PageLinks(size_t page, size_t pages, const BatchSummary& summary) {
  const Lang lang = summary.lang;
  const auto name = [&](size_t p) {
    // Only the file name is used, since the linked page sits in the same folder as this one.
    return std::filesystem::path(ReportPageName(p, pages)).filename().string();
  };
  std::string nav =
      "<nav><a href=\"../report.html\">" + HtmlEscape(Say(lang, Text::kIndex)) + "</a>";
  if (page > 1) {
    nav += "<a href=\"" + name(page - 1) + "\">" + HtmlEscape(Say(lang, Text::kPrevious)) + "</a>";
  }
  if (page < pages) {
    nav += "<a href=\"" + name(page + 1) + "\">" + HtmlEscape(Say(lang, Text::kNext)) + "</a>";
  }
  return nav + "</nav>\n";
}

// The files being written, put in place together at the end.
struct Outputs {
  // The report writer holds either the single report or the index; the page writer is reopened for
  // each page in turn.
  SafeFileWriter csv, json, report, page;
};

std::string Open(SafeFileWriter& writer, const std::filesystem::path& path) {
  // Follows the convention of WriteResultsFiles: "" on success, otherwise the path that failed.
  return writer.Open(path) == WriteOutcome::kWritten ? "" : path.string();
}

std::string Commit(SafeFileWriter& writer, const std::filesystem::path& path) {
  return writer.Commit() == WriteOutcome::kWritten ? "" : path.string();
}

}  // namespace

std::string ReportPageName(size_t page, size_t pages) {
  // The width is at least three digits, or the digit count of `pages`: page 7 of 12 gives "007"
  // and page 7 of 1500 gives "0007".
  const size_t digits = std::max<size_t>(3, std::to_string(pages).size());
  std::string number = std::to_string(page);
  // The min keeps the subtraction from wrapping when page has more digits than the width; such a
  // number is left unpadded.
  number.insert(0, digits - std::min(digits, number.size()), '0');
  return std::string(kReportFolder) + "/page-" + number + ".html";
}

std::string WriteResultsFiles(const std::filesystem::path& out, const ResultsStream& stream,
                              const std::vector<size_t>& indexes, const BatchSummary& summary,
                              Tally* tally) {
  // First pass: the counts and capacities the heads of the files show.
  *tally = {};
  std::vector<Tally> page_tallies;
  std::vector<std::pair<size_t, size_t>> page_numbers;  // first and last drawing number
  std::vector<double> capacities;
  size_t count = 0;
  ForEachRecord(stream, indexes, [&](size_t index, const Record& r) {
    // Pages split on the count of records found, not on index, so a drawing missing from the
    // stream does not leave a page short; a page's number range can then span the gap.
    if (count % kReportPageSize == 0) {
      page_tallies.emplace_back();
      page_numbers.emplace_back(index + 1, index + 1);
    }
    tally->Add(r);
    page_tallies.back().Add(r);
    page_numbers.back().second = index + 1;
    // Only records with a headline capacity feed the histogram.
    if (const std::optional<double> c = HeadlineCapacity(r)) capacities.push_back(*c);
    ++count;
  });
  const size_t pages = page_tallies.size();
  // With no records at all, pages is 0 and the report is one page with an empty table.
  const bool paged = pages > 1;
  const std::filesystem::path csv_path = out / "results.csv", json_path = out / "results.json",
                              report_path = out / "report.html";

  Outputs files;
  for (const auto& [writer, path] :
       {std::pair{&files.csv, csv_path}, {&files.json, json_path}, {&files.report, report_path}}) {
    // Returns the first file that cannot be opened, before anything is written.
    if (std::string problem = Open(*writer, path); !problem.empty()) return problem;
  }
  files.csv.Write(CsvHeader(summary));
  // The JSON head takes the finished tally, which is why the counting pass must come first.
  files.json.Write(JsonBegin(summary, *tally));
  files.report.Write(HtmlBegin(summary, "") + HtmlSummary(summary, *tally, count) + "<h2>" +
                     HtmlEscape(Say(summary.lang, Text::kHistogramTitle)) + "</h2>\n" +
                     CapacityHistogramSvg(capacities, summary.lang) + "\n");
  if (paged) {
    std::error_code error;
    // The error is ignored here; if the folder is missing, opening a page fails later and that
    // page's path is returned.
    std::filesystem::create_directories(out / kReportFolder, error);
    files.report.Write("<h2>" + HtmlEscape(Say(summary.lang, Text::kPages)) +
                       "</h2>\n<ul class=\"pages\">\n");
    for (size_t p = 0; p < pages; ++p) {
      const Tally& t = page_tallies[p];
      files.report.Write(
          "<li><a href=\"" + ReportPageName(p + 1, pages) + "\">" +
          HtmlEscape(Say(summary.lang, Text::kPageLink,
                         {std::to_string(p + 1), std::to_string(page_numbers[p].first),
                          std::to_string(page_numbers[p].second)})) +
          "</a><span class=\"params\">" +
          HtmlEscape(Say(
              summary.lang, Text::kPageCounts,
              {std::to_string(t.measured), std::to_string(t.failed), std::to_string(t.check)})) +
          "</span></li>\n");
    }
    files.report.Write("</ul>\n");
  } else {
    files.report.Write(HtmlTableBegin(summary));
  }

  // Second pass: a record at a time into every file.
  size_t written = 0;
  std::string problem;
  ForEachRecord(stream, indexes, [&](size_t index, const Record& r) {
    // Once a page has failed, the remaining records are skipped.
    if (!problem.empty()) return;
    files.csv.Write(CsvRow(r, summary));
    // A comma separates JSON drawings but never comes before the first.
    if (written) files.json.Write(",");
    files.json.Write(JsonDrawing(r, summary));
    if (!paged) {
      files.report.Write(HtmlRow(r, index + 1, summary, ""));
    } else {
      // Computed from `written` rather than index so it matches the first pass's page split.
      const size_t page = written / kReportPageSize + 1;
      if (written % kReportPageSize == 0) {
        problem = Open(files.page, out / ReportPageName(page, pages));
        const std::string subtitle =
            Say(summary.lang, Text::kPageTitle, {std::to_string(page), std::to_string(pages)});
        files.page.Write(HtmlBegin(summary, subtitle) + PageLinks(page, pages, summary) +
                         HtmlTableBegin(summary));
      }
      // The "../" prefix makes links resolve from inside kReportFolder.
      files.page.Write(HtmlRow(r, index + 1, summary, "../"));
      // A page closes on its last slot or on the last record overall. As an illustration, a page
      // size of 100 and 250 records would close pages after the 100th, 200th and 250th rows.
      if ((written + 1) % kReportPageSize == 0 || written + 1 == count) {
        files.page.Write(HtmlTableEnd() + PageLinks(page, pages, summary) + HtmlEnd());
        if (problem.empty()) problem = Commit(files.page, out / ReportPageName(page, pages));
      }
    }
    ++written;
  });
  if (!problem.empty()) return problem;
  files.json.Write(JsonEnd(written));
  // A paged index has no table to close.
  files.report.Write((paged ? "" : HtmlTableEnd()) + HtmlEnd());
  for (const auto& [writer, path] :
       {std::pair{&files.csv, csv_path}, {&files.json, json_path}, {&files.report, report_path}}) {
    // Commits in order csv, json, report; on the first failure the later files are not committed.
    if (std::string failed = Commit(*writer, path); !failed.empty()) return failed;
  }
  // Pages of an earlier, longer report go.
  std::error_code error;
  // If the folder does not exist, the error is set and the loop has nothing to visit.
  for (const auto& entry : std::filesystem::directory_iterator(out / kReportFolder, error)) {
    const std::string name = std::string(kReportFolder) + "/" + entry.path().filename().string();
    bool current = false;
    // Names are rebuilt with ReportPageName so they compare in the same form. When not paged, no
    // entry counts as current and everything in the folder goes.
    for (size_t p = 1; paged && p <= pages && !current; ++p) {
      current = name == ReportPageName(p, pages);
    }
    if (!current) std::filesystem::remove(entry.path(), error);
  }
  // Removes the now-emptied page folder when the report fits on one page.
  if (!paged) std::filesystem::remove(out / kReportFolder, error);
  return "";
}

}  // namespace orvello::batch
