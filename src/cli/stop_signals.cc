#include "cli/stop_signals.h"

#include <atomic>

#include "platform/console.h"

namespace kestrune {
namespace {

// Lock-free, so the signal handler and other threads may both set it.
std::atomic<bool> stopFlag{false};
std::atomic<bool> outputFlag{false};
std::atomic<bool> keepHandlers{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal() { stopFlag = true; }

}  // namespace

StopSignalScope::StopSignalScope() {
  stopFlag = false;
  outputFlag = false;
  InstallStopHandlers(OnStopSignal);
}

StopSignalScope::~StopSignalScope() {
  if (!keepHandlers) RestoreStopHandlers();
}

void StopSignalScope::KeepHandlersUntilExit() { keepHandlers = true; }

bool StopSignalled() { return stopFlag; }
void RequestStop() { stopFlag = true; }

void ReportOutputFailed() {
  outputFlag = true;
  stopFlag = true;
}
bool OutputFailed() { return outputFlag; }

}  // namespace kestrune
