#include "cli/console_ports.h"

#include "cli/stop_signals.h"
#include "platform/console.h"
#include "text/gbk.h"

namespace kestrune {

std::string TerminalText(std::string_view gbk) {
  std::string utf8 = GbkToUtf8(gbk);
  for (char& c : utf8)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return utf8;
}

ConsoleLog::ConsoleLog(std::FILE* out, Output output)
    : out_(out),
      terminal_(output == Output::kTerminal || (output == Output::kAsStream && IsTerminal(out))) {}

void ConsoleLog::SetReadout(std::function<std::string()> readout) {
  // The workers may be logging already: the first line shown is read before either lock.
  std::string first = terminal_ && readout ? readout() : std::string();
  {
    std::lock_guard<std::mutex> lock(readoutMutex_);
    readout_ = std::move(readout);
    lastReadout_ = Clock::now();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  shown_ = std::move(first);
}

std::string ConsoleLog::DueReadout(bool last) {
  std::function<std::string()> readout;
  {
    std::lock_guard<std::mutex> lock(readoutMutex_);
    if (!readout_) return "";
    const Clock::time_point now = Clock::now();
    const auto wait = terminal_ ? std::chrono::milliseconds(kRedrawMs)
                                : std::chrono::milliseconds(kPlainSeconds * 1000);
    if (!last && now - lastReadout_ < wait) return "";
    lastReadout_ = now;
    readout = readout_;
  }
  return readout();
}

void ConsoleLog::Append(const std::string& line) {
  std::string_view text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string utf8 = TerminalText(text);
  const std::string readout = DueReadout(false);
  std::lock_guard<std::mutex> lock(mutex_);
  // On a terminal the progress line is taken away, the log line written, and the progress line
  // drawn again below it; otherwise a due readout is a line of its own after the log line.
  bool ok = !barShown_ || WriteConsoleText(out_, "\r\033[K");
  barShown_ = false;
  utf8 += '\n';
  ok = WriteConsoleText(out_, utf8) && ok;
  if (terminal_) {
    if (!readout.empty()) shown_ = readout;
    if (!shown_.empty()) {
      ok = WriteConsoleText(out_, shown_) && ok;
      barShown_ = true;
    }
  } else if (!readout.empty()) {
    ok = WriteConsoleText(out_, "进度： " + readout + "\n") && ok;
  }
  ok = std::fflush(out_) == 0 && ok;
  if (!ok) ReportOutputFailed();
}

void ConsoleLog::Finish() {
  const std::string readout = DueReadout(true);
  std::lock_guard<std::mutex> lock(mutex_);
  bool ok = true;
  if (terminal_) {
    if (barShown_) ok = WriteConsoleText(out_, "\r\033[K") && ok;
    if (!readout.empty()) ok = WriteConsoleText(out_, readout + "\n") && ok;
  } else if (!readout.empty()) {
    ok = WriteConsoleText(out_, "进度： " + readout + "\n") && ok;
  }
  barShown_ = false;
  shown_.clear();
  {
    std::lock_guard<std::mutex> readoutLock(readoutMutex_);
    readout_ = nullptr;
  }
  if (!(std::fflush(out_) == 0 && ok)) ReportOutputFailed();
}

void ConsoleRunView::SetRunning(bool) {}
void ConsoleRunView::SetPauseCaption(const std::string&) {}

void ConsoleRunView::ShowCompletionWindow(int total, int succeeded, int failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  completion_.shown = true;
  completion_.total = total;
  completion_.succeeded = succeeded;
  completion_.failed = failed;
}

void ConsoleRunView::ReportPackageWriteFailure(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  completion_.writeFailed = true;
  completion_.failedPath = path;
}

ConsoleRunView::Completion ConsoleRunView::Result() {
  std::lock_guard<std::mutex> lock(mutex_);
  return completion_;
}

}  // namespace kestrune
