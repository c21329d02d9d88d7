/*
 * Prints a batch's progress. The free functions build the bar, the plain line and the clock text,
 * and mask control characters. Progress counts finished drawings under a mutex. On a terminal it
 * redraws the bar in place after a carriage return, printing failures and notes on lines above it;
 * otherwise it prints one ProgressLine per drawing. The time left is the average time per finished
 * drawing multiplied by the drawings still to do.
 */
#include "batch/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "batch/text.h"

namespace orvello::batch {
namespace {

constexpr int kBarWidth = 30;

// Returns the estimated seconds left, or a negative value before the first
// drawing is done.
double Left(int done, int total, double elapsed_s) {
  // 40 of 100 done after 12 s gives 12 / 40 × 60 = 18 s.
  return done > 0 ? elapsed_s / done * (total - done) : -1;
}

// Returns true when the byte at `i` (0x80 to 0xBF) continues a UTF-8
// sequence: a lead byte (0xC2 to 0xF4) stands before it, at most three
// bytes back, with only continuation bytes between.
bool Continues(std::string_view text, size_t i) {
  // Only 0x80–0x9F bytes reach this check. In "€" (E2 82 AC), 0x82 follows the lead byte E2 and is
  // kept; a lone 0x85 has no lead byte before it and becomes '?'.
  for (size_t back = 1; back <= 3 && back <= i; ++back) {
    const auto c = static_cast<unsigned char>(text[i - back]);
    if (c >= 0xC2 && c <= 0xF4) return true;
    if (c < 0x80 || c > 0xBF) return false;
  }
  return false;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // C2 followed by 80–9F encodes U+0080–U+009F; both bytes become a single '?', e.g. C2 9B.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      safe += '?';  // a C1 control in UTF-8
      ++i;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F && !Continues(text, i))) {
      safe += '?';
    } else {
      safe += text[i];
    }
  }
  return safe;
}

std::string Clock(double seconds) {
  // Negatives are clamped to 0, so Left's -1 shows as "0:00". 3725 s gives "1:02:05", and 75 s
  // gives "1:15".
  const long total = std::lround(std::max(seconds, 0.0));
  char buffer[32];
  if (total >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", total / 60, total % 60);
  }
  return buffer;
}

std::string ProgressBar(int done, int total, double elapsed_s, int width, Lang lang) {
  // The product is taken in long long so width × done cannot overflow; a total of 0 gives a full
  // bar. Width 20 with 40 of 100 done gives 8 cells.
  const int filled =
      total > 0 ? static_cast<int>(static_cast<long long>(width) * done / total) : width;
  std::string line = "[";
  line.append(filled, '#').append(width - filled, '-') += ']';
  const std::string count = std::to_string(total);
  std::string counted = std::to_string(done);
  // `done` is padded to the width of `total`, so 7 of 100 shows as "  7/100" and the line keeps
  // its length. min guards against done being longer than total.
  counted.insert(0, count.size() - std::min(count.size(), counted.size()), ' ');
  line += "  " + counted + "/" + count + "  " + Say(lang, Text::kElapsed, {Clock(elapsed_s)});
  const double left = Left(done, total, elapsed_s);
  if (left >= 0) line += "  " + Say(lang, Text::kLeft, {Clock(left)});
  return line;
}

std::string ProgressLine(int done, int total, std::string_view name, std::string_view outcome,
                         double elapsed_s, Lang lang) {
  std::string line = "[";
  line += std::to_string(done);
  line += '/';
  line += std::to_string(total);
  line += "] ";
  line += name;
  line += ": ";
  line += outcome;
  line += " (" + Say(lang, Text::kElapsed, {Clock(elapsed_s)}) + ", " +
          Say(lang, Text::kLeft, {Clock(Left(done, total, elapsed_s))}) + ")";
  return line;
}

Progress::Progress(std::ostream& out, bool terminal, bool quiet, int total, Lang lang)
    : out_(out),
      terminal_(terminal),
      quiet_(quiet),
      total_(total),
      lang_(lang),
      start_(std::chrono::steady_clock::now()) {
  // The empty bar appears at construction, before any drawing is done.
  if (!quiet_ && terminal_)
    out_ << '\r' << ProgressBar(0, total_, 0, kBarWidth, lang_) << std::flush;
}

void Progress::Done(std::string_view name, std::string_view outcome, bool failed) {
  // The lock covers the count and the stream, so lines from different threads do not interleave.
  // The count grows even when quiet.
  const std::lock_guard lock(mutex_);
  ++done_;
  if (quiet_) return;
  if (terminal_) {
    // The line wipes the bar with blanks; the bar is redrawn below it.
    const std::string bar = ProgressBar(done_, total_, Elapsed(), kBarWidth, lang_);
    if (failed) {
      std::string line = TerminalText(name);
      line += ": ";
      line += TerminalText(outcome);
      // Padding to the bar's length lets the carriage return fully overwrite the old bar.
      if (line.size() < bar.size()) line.append(bar.size() - line.size(), ' ');
      out_ << '\r' << line << '\n';
    }
    out_ << '\r' << bar << std::flush;
  } else {
    // Off a terminal, every drawing gets a line, whether it failed or not.
    out_ << ProgressLine(done_, total_, TerminalText(name), TerminalText(outcome), Elapsed(), lang_)
         << '\n'
         << std::flush;
  }
}

void Progress::Note(std::string_view line) {
  const std::lock_guard lock(mutex_);
  std::string text = TerminalText(line);
  // On a quiet terminal no bar is drawn, so the note goes through the plain branch instead.
  if (terminal_ && !quiet_) {
    const std::string bar = ProgressBar(done_, total_, Elapsed(), kBarWidth, lang_);
    if (text.size() < bar.size()) text.append(bar.size() - text.size(), ' ');
    out_ << '\r' << text << '\n' << '\r' << bar << std::flush;
  } else {
    out_ << text << '\n' << std::flush;
  }
}

void Progress::Finish() {
  const std::lock_guard lock(mutex_);
  // A newline is written only when a bar was drawn.
  if (!quiet_ && terminal_) out_ << '\n' << std::flush;
}

double Progress::Elapsed() const {
  // A steady clock keeps changes to the wall clock out of the times shown.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace orvello::batch
