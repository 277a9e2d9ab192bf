// The console program's stop: Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the command under way to
// stop as the window's "停止" would, instead of ending the process where it stands. The handler
// only sets a flag; the command polls it and winds down, keeping what is already done.
#pragma once

namespace kestrune {

// Installs the handlers for its lifetime and clears the flag; the previous handlers come back
// when it ends.
class StopSignalScope {
 public:
  StopSignalScope();
  ~StopSignalScope();
  StopSignalScope(const StopSignalScope&) = delete;
  StopSignalScope& operator=(const StopSignalScope&) = delete;

  // From now on the handlers stay when a scope ends, until the process does: a stop that comes
  // after the command's work is done (its package written) then ends it with the command's own
  // exit code, not by the signal. For the console program's commands, not for tests.
  static void KeepHandlersUntilExit();
};

// True once one of the signals arrived (or RequestStop was called) inside the scope.
bool StopSignalled();
// As if one of the signals arrived; safe to call from a signal handler and any thread.
void RequestStop();

// Standard output or error could not be written (a closed pipe, a full disk): what is under way
// stops as on a signal, and the command ends with exit code 1 once it has wound down, since its
// report cannot reach anyone. Any thread; cleared with the stop flag.
void ReportOutputFailed();
bool OutputFailed();

}  // namespace kestrune
