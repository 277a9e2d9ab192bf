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

namespace {

// The code point starting at text[at] and its length in bytes; an invalid byte is one column.
char32_t NextCodePoint(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t n = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  if (n == 0 || at + n > text.size()) {
    length = 1;
    return U'?';
  }
  for (std::size_t i = 1; i < n; ++i)
    if ((byte(i) & 0xC0) != 0x80) {
      length = 1;
      return U'?';
    }
  length = n;
  if (n == 1) return lead;
  char32_t c = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// Display columns of a code point: wide and full-width forms two, combining marks none.
int ColumnsOf(char32_t c) {
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0xFEFF ||
      (c >= 0xFE00 && c <= 0xFE0F))
    return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                    (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                    (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

std::string FitToColumns(std::string_view utf8, int columns) {
  if (columns <= 0) return std::string(utf8);
  int used = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t length = 0;
    const int width = ColumnsOf(NextCodePoint(utf8, at, length));
    if (used + width > columns) break;
    used += width;
    at += length;
  }
  return std::string(utf8.substr(0, at));
}

std::string ConsoleLog::Fitted(const std::string& readout) const {
  const int columns = columns_ > 0 ? columns_ : TerminalColumns(out_);
  return columns > 0 ? FitToColumns(readout, columns - 1) : readout;
}

ConsoleLog::ConsoleLog(std::FILE* out, Output output)
    : out_(out),
      terminal_(output == Output::kTerminal || (output == Output::kAsStream && IsTerminal(out))) {}

ConsoleLog::~ConsoleLog() {
  StopWriter();
  WritePending();
}

void ConsoleLog::SetReadout(std::function<std::string()> readout) {
  // The workers may be logging already: the first line shown is read before either lock.
  std::string first = terminal_ && readout ? readout() : std::string();
  const bool set = static_cast<bool>(readout);
  {
    std::lock_guard<std::mutex> lock(readoutMutex_);
    readout_ = std::move(readout);
    lastReadout_ = Clock::now();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  shown_ = std::move(first);
  gathering_ = set;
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
  const std::string utf8 = TerminalText(text);
  const std::string readout = DueReadout(false);
  bool now = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool first = pending_.empty();
    const bool quiet =
        first && !writing_ && Clock::now() - lastWrite_ >= std::chrono::milliseconds(kGatherMs);
    // On a terminal the progress line is taken away, the log line written, and the progress
    // line drawn again below it; otherwise a due readout is a line of its own after the log line.
    if (barShown_) pending_ += "\r\033[K";
    barShown_ = false;
    pending_ += utf8;
    pending_ += '\n';
    if (terminal_) {
      if (!readout.empty()) shown_ = readout;
      if (!shown_.empty()) {
        pending_ += Fitted(shown_);
        barShown_ = true;
      }
    } else if (!readout.empty()) {
      pending_ += "进度： " + readout + "\n";
    }
    now = !gathering_ || quiet || pending_.size() >= kMostPending;
    // The writer waits for the first line gathered only; the others find it on its way.
    if (!now && first) {
      StartWriter();
      writerWake_.notify_one();
    }
  }
  if (now) WritePending();
}

void ConsoleLog::Flush() { WritePending(); }

void ConsoleLog::StartWriter() {
  if (writer_.joinable() || writerStop_) return;
  writer_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      writerWake_.wait(lock, [this] { return writerStop_ || !pending_.empty(); });
      if (writerStop_) return;  // who stops the thread writes what is left
      // What came since the last write goes out once kGatherMs have passed since that one.
      const Clock::time_point due = lastWrite_ + std::chrono::milliseconds(kGatherMs);
      if (writerWake_.wait_until(lock, due, [this] { return writerStop_; })) return;
      lock.unlock();
      WritePending();
      lock.lock();
    }
  });
}

void ConsoleLog::StopWriter() {
  std::thread writer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writerStop_ = true;
    writer.swap(writer_);
  }
  writerWake_.notify_all();
  if (writer.joinable()) writer.join();
  std::lock_guard<std::mutex> lock(mutex_);
  writerStop_ = false;
}

void ConsoleLog::WritePending() {
  std::lock_guard<std::mutex> order(writeMutex_);
  std::string piece;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty()) return;
    piece.swap(pending_);
    writing_ = true;
    lastWrite_ = Clock::now();
  }
  const bool ok = WriteConsoleText(out_, piece) && std::fflush(out_) == 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
  }
  if (!ok) ReportOutputFailed();
}

void ConsoleLog::Finish() {
  const std::string readout = DueReadout(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gathering_ = false;
    if (terminal_) {
      if (barShown_) pending_ += "\r\033[K";
      // The last readout stays on the screen as a line of its own: whole, since it is never
      // redrawn, a long one wraps without leaving anything stale.
      if (!readout.empty()) pending_ += readout + "\n";
    } else if (!readout.empty()) {
      pending_ += "进度： " + readout + "\n";
    }
    barShown_ = false;
    shown_.clear();
  }
  {
    std::lock_guard<std::mutex> readoutLock(readoutMutex_);
    readout_ = nullptr;
  }
  StopWriter();
  WritePending();
  if (std::fflush(out_) != 0) ReportOutputFailed();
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
