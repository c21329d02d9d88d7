#include "batch/stop.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace orvello::batch {
namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free state");

// The message, kept where the handler can write it without allocating.
char message_text[512];
size_t message_size = 0;
struct sigaction before_int, before_term;

void OnSignal(int signal) {
  if (stop_requested.exchange(true)) {
    // The second time: the process ends as it would without the batch.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  const ssize_t ignored = write(STDERR_FILENO, message_text, message_size);
  (void)ignored;
}

}  // namespace

StopSignals::StopSignals(std::string_view message) {
  message_size = std::min(message.size(), sizeof message_text - 2);
  std::memcpy(message_text, message.data(), message_size);
  message_text[message_size++] = '\n';
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume: the workers' reads and writes go on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &before_int);
  sigaction(SIGTERM, &action, &before_term);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &before_int, nullptr);
  sigaction(SIGTERM, &before_term, nullptr);
}

bool StopRequested() { return stop_requested.load(); }

void RequestStop() { stop_requested.store(true); }

void ClearStop() { stop_requested.store(false); }

}  // namespace orvello::batch
