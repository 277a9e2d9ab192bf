// The console program's ports: plain data behind a mutex. Log lines go to stderr as UTF-8
// without their CR; when stderr is a terminal a one-line progress bar follows the items.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/settings_file.h"
#include "engine/memory_item_list.h"
#include "engine/ports.h"

namespace kestrune {

using ConsoleItemList = MemoryItemList;

// A GBK text for the terminal: UTF-8, every control character a "?". Titles, ids and addresses
// come from the network or from files.
std::string TerminalText(std::string_view gbk);

// The longest start of a UTF-8 text that fits in columns display columns of a terminal (East
// Asian wide characters, Chinese among them, take two, combining marks none); the whole text
// when columns is 0 or less (a width nobody knows). A character is never split.
std::string FitToColumns(std::string_view utf8, int columns);

// A line that cannot be written reports it (ReportOutputFailed), which stops the command.
// With a readout (a run's progress line): on a terminal it follows the log lines on a line of
// its own, updated in place at most every kRedrawMs; otherwise it is written as a plain line
// ("进度： ...") at most every kPlainSeconds and once more at the end.
// While a readout is set (a run under way, until Finish) the lines are gathered: a line that
// comes after a quiet spell is written at once, and those that follow it within kGatherMs go
// out together once that time is up, in one write, whole and in order, even when nothing more
// is logged; Flush writes them at once. Finish, and the log's end, write whatever is left.
class ConsoleLog : public OperationLog {
 public:
  static constexpr int kRedrawMs = 250;
  static constexpr int kPlainSeconds = 10;
  static constexpr int kGatherMs = 50;
  enum class Output { kAsStream, kTerminal, kPlain };
  // out: where lines go (stderr normally); kAsStream: a terminal when out is one.
  explicit ConsoleLog(std::FILE* out = stderr, Output output = Output::kAsStream);
  ~ConsoleLog() override;
  ConsoleLog(const ConsoleLog&) = delete;
  ConsoleLog& operator=(const ConsoleLog&) = delete;
  void Append(const std::string& line) override;
  // Writes the gathered lines now (before something else is written to the same stream).
  void Flush();
  // What the progress line says now (UTF-8); asked on any thread, never under the log's lock.
  void SetReadout(std::function<std::string()> readout);
  // Ends the progress line: a terminal's line is finished, a plain one written a last time.
  void Finish();
  // The terminal's width as the progress line goes by it (tests; 0: asked of the terminal at
  // each redraw, which follows a window made narrower or wider).
  void SetColumnsForTesting(int columns) { columns_ = columns; }

 private:
  using Clock = std::chrono::steady_clock;
  // The readout when it is due again (empty otherwise).
  std::string DueReadout(bool last);
  std::mutex mutex_;
  std::FILE* out_;
  bool terminal_;
  std::function<std::string()> readout_;  // set before the run's lines come
  std::mutex readoutMutex_;
  Clock::time_point lastReadout_{};
  // The progress line cut to the terminal's width, less one column: a line that reaches the
  // last column wraps on some terminals, and "\r" would then redraw only its second part.
  std::string Fitted(const std::string& readout) const;
  int columns_ = 0;
  std::string shown_;  // the progress line as last drawn (terminal)
  bool barShown_ = false;

  // Gathering, under mutex_: what is still to be written, in the bytes the stream gets.
  void StartWriter();  // the thread that writes what was gathered, once there is any
  void StopWriter();
  // Writes what was gathered; writeMutex_ keeps the pieces in the order they were taken.
  void WritePending();
  static constexpr std::size_t kMostPending =
      std::size_t{64} * 1024;  // more is written by the logger
  bool gathering_ = false;     // a readout is set and Finish has not come
  bool writing_ = false;       // a piece is on its way to the stream
  bool writerStop_ = false;
  std::string pending_;
  Clock::time_point lastWrite_{};
  std::mutex writeMutex_;
  std::condition_variable writerWake_;
  std::thread writer_;
};

class ConsoleRunView : public RunView {
 public:
  void SetRunning(bool running) override;
  void SetPauseCaption(const std::string& caption) override;
  void ShowCompletionWindow(int total, int succeeded, int failed) override;
  void ReportPackageWriteFailure(const std::string& path) override;

  struct Completion {
    bool shown = false;
    int total = 0, succeeded = 0, failed = 0;
    bool writeFailed = false;
    std::string failedPath;
  };
  Completion Result();

 private:
  std::mutex mutex_;
  Completion completion_;
};

}  // namespace kestrune
