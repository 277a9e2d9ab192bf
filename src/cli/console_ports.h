// The console program's ports: plain data behind a mutex. Log lines go to stderr as UTF-8
// without their CR; when stderr is a terminal a one-line progress bar follows the items.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_file.h"
#include "engine/memory_item_list.h"
#include "engine/ports.h"

namespace kestrune {

using ConsoleItemList = MemoryItemList;

// A GBK text for the terminal: UTF-8, every control character a "?". Titles, ids and addresses
// come from the network or from files.
std::string TerminalText(std::string_view gbk);

// A line that cannot be written reports it (ReportOutputFailed), which stops the command.
class ConsoleLog : public OperationLog {
 public:
  // out: where lines go (stderr normally); progress bar only when out is a terminal.
  explicit ConsoleLog(std::FILE* out = stderr);
  void Append(const std::string& line) override;
  // Items of the run, for the progress bar (counted by their item-done lines).
  void SetItemTotal(int total);
  // Ends the progress bar's line.
  void Finish();

 private:
  bool DrawBar();
  std::mutex mutex_;
  std::FILE* out_;
  bool terminal_;
  bool barShown_ = false;
  int total_ = 0;
  int done_ = 0;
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
