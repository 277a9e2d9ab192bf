/*
 * Turns stop signals into a callback or a blocking wait, and answers questions about a stream's
 * terminal. InstallStopHandlers saves the old signal actions and RestoreStopHandlers puts them
 * back, so the two go in pairs. BlockStopRequests comes before WaitForStopRequest and before other
 * threads start, because new threads inherit the mask and an unblocked one could take the signal.
 */
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iterator>

#include "platform/console.h"

namespace kestrune {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(kStopSignals)];
std::atomic<void (*)()> stopCallback{nullptr};
// An atomic that took a lock could hang the handler when the interrupted thread held it.
static_assert(std::atomic<void (*)()>::is_always_lock_free);

void OnStopSignal(int) {
  if (void (*onStop)() = stopCallback.load()) onStop();
}

sigset_t ServeStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void InstallStopHandlers(void (*onStop)()) {
  // Stored before the handlers go in, so a signal arriving at once finds the callback.
  stopCallback = onStop;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &action, &previous[i]);
}

void RestoreStopHandlers() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &previous[i], nullptr);
}

void BlockStopRequests() {
  const sigset_t set = ServeStopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WaitForStopRequest() {
  const sigset_t set = ServeStopSignals();
  int received = 0;
  sigwait(&set, &received);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  // Fails for a file or a pipe, hence width 0.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool WriteConsoleText(std::FILE* stream, std::string_view utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size() && !std::ferror(stream);
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace kestrune
