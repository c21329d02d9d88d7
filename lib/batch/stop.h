#ifndef ORVELLO_LIB_BATCH_STOP_H_
#define ORVELLO_LIB_BATCH_STOP_H_

// Stopping a batch cleanly: Ctrl-C (SIGINT) or SIGTERM asks it to take no
// new drawing; the drawings in progress finish and the results files are
// written. A second signal stops the process at once, as without us.

#include <string_view>

namespace orvello::batch {

// While an object lives, SIGINT and SIGTERM set the stop request and
// write `message` (and a line end) on standard error once; a second one
// ends the process by its default action. The handlers before it are
// restored on destruction. One object at a time.
class StopSignals {
 public:
  explicit StopSignals(std::string_view message);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// Returns true once a stop was requested since the last ClearStop.
bool StopRequested();

// Asks the batch to stop, as the signals do (for tests and callers).
void RequestStop();

// Forgets a stop request.
void ClearStop();

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_STOP_H_
