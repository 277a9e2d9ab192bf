#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace kestrune {
namespace {

// Lock-free, so the signal handler and other threads may both set it.
std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(kStopSignals)];

void OnStopSignal(int) { stopFlag = true; }

}  // namespace

StopSignalScope::StopSignalScope() {
  stopFlag = false;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &action, &previous[i]);
}

StopSignalScope::~StopSignalScope() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &previous[i], nullptr);
}

bool StopSignalled() { return stopFlag; }
void RequestStop() { stopFlag = true; }

}  // namespace kestrune
