#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/console.h"

namespace kestrune {
namespace {

std::atomic<void (*)()> stopCallback{nullptr};
HANDLE stopEvent = nullptr;

// Runs on a thread of its own that the system starts for each event: Ctrl-C, Ctrl-Break and
// the console window being closed.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (void (*onStop)() = stopCallback.load()) onStop();
  return TRUE;
}

BOOL WINAPI OnServeStopEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  SetEvent(stopEvent);
  return TRUE;
}

}  // namespace

// Handlers are a chain on Windows: the newest is asked first, so those before stay in place.
void InstallStopHandlers(void (*onStop)()) {
  stopCallback = onStop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void RestoreStopHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

void BlockStopRequests() {
  if (!stopEvent) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnServeStopEvent, TRUE);
}

void WaitForStopRequest() {
  if (stopEvent) WaitForSingleObject(stopEvent, INFINITE);
}

bool IsTerminal(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace kestrune
