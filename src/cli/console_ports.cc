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

ConsoleLog::ConsoleLog(std::FILE* out) : out_(out), terminal_(IsTerminal(out)) {}

void ConsoleLog::SetItemTotal(int total) {
  std::lock_guard<std::mutex> lock(mutex_);
  total_ = total;
  done_ = 0;
}

void ConsoleLog::Append(const std::string& line) {
  std::string_view text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string utf8 = TerminalText(text);
  std::lock_guard<std::mutex> lock(mutex_);
  if (text.size() >= GBK(" 个宝贝 下载完成！").size() &&
      text.substr(text.size() - GBK(" 个宝贝 下载完成！").size()) == GBK(" 个宝贝 下载完成！"))
    ++done_;
  bool ok = !barShown_ || WriteConsoleText(out_, "\r\033[K");
  utf8 += '\n';
  ok = WriteConsoleText(out_, utf8) && ok;
  if (terminal_ && total_ > 0) ok = DrawBar() && ok;
  ok = std::fflush(out_) == 0 && ok;
  if (!ok) ReportOutputFailed();
}

bool ConsoleLog::DrawBar() {
  constexpr int kWidth = 40;
  int filled = total_ > 0 ? done_ * kWidth / total_ : 0;
  if (filled > kWidth) filled = kWidth;
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " +
                    std::to_string(done_) + "/" + std::to_string(total_);
  barShown_ = true;
  return WriteConsoleText(out_, bar);
}

void ConsoleLog::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool ok = !barShown_ || WriteConsoleText(out_, "\n");
  barShown_ = false;
  total_ = 0;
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
