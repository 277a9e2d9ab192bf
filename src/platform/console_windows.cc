#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/console.h"
#include "platform/wide_text_windows.h"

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

namespace {

// The console behind the stream; nullptr for a file, a pipe or no stream at all.
HANDLE ConsoleOf(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

int TerminalColumns(std::FILE* stream) {
  const HANDLE console = ConsoleOf(stream);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console || !GetConsoleScreenBufferInfo(console, &info)) return 0;
  // The visible window's width, not the buffer's (which may be far wider and scroll sideways).
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool WriteConsoleText(std::FILE* stream, std::string_view utf8) {
  const HANDLE console = ConsoleOf(stream);
  if (!console)
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size() && !std::ferror(stream);
  // What is still in the stream's buffer was written before.
  if (std::fflush(stream) != 0) return false;
  const std::wstring wide = WideFrom(utf8, CP_UTF8);
  std::wstring_view left = wide;
  while (!left.empty()) {
    DWORD chunk = left.size() > 16384 ? 16384 : static_cast<DWORD>(left.size());
    if (chunk < left.size() && IS_HIGH_SURROGATE(left[chunk - 1])) --chunk;  // pairs stay whole
    DWORD written = 0;
    if (!WriteConsoleW(console, left.data(), chunk, &written, nullptr) || written == 0)
      return false;
    left.remove_prefix(written);
  }
  return true;
}

// A broken pipe is an error result of WriteFile there; no signal ends the process.
void IgnoreBrokenPipes() {}

}  // namespace kestrune
