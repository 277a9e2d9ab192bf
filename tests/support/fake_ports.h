// Mutex-guarded ports for engine tests: a work list, a log that keeps its lines, a settings
// helper and a run view that records what it was told.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/memory_item_list.h"
#include "engine/ports.h"
#include "engine/run_settings.h"
#include "recording_log.h"

namespace kestrune {

using FakeItemList = MemoryItemList;

// A failure-handling mode by the number options.ini stores it as (1, 2, 3); anything else gives
// the first, which also keeps a failing picture's remote address.
inline PictureFailureMode TestFailureMode(int fall) {
  switch (fall) {
    case 2:
      return PictureFailureMode::kDelete;
    case 3:
      return PictureFailureMode::kRetryThenDelete;
    default:
      return PictureFailureMode::kKeep;
  }
}

class FakeRunView : public RunView {
 public:
  void SetRunning(bool running) override {
    std::lock_guard<std::mutex> l(m_);
    this->running = running;
  }
  void SetPauseCaption(const std::string& caption) override {
    std::lock_guard<std::mutex> l(m_);
    this->caption = caption;
  }
  void ShowCompletionWindow(int total, int succeeded, int failed) override {
    std::lock_guard<std::mutex> l(m_);
    completions.push_back({total, succeeded, failed});
  }
  void ReportPackageWriteFailure(const std::string& path) override {
    std::lock_guard<std::mutex> l(m_);
    writeFailures.push_back(path);
  }
  void ReportNothingCollected(const std::string& path, bool olderKept) override {
    std::lock_guard<std::mutex> l(m_);
    nothingCollected.push_back({path, olderKept});
  }
  struct Counts {
    int total, succeeded, failed;
  };
  struct NothingCollected {
    std::string path;
    bool olderKept;
  };
  std::vector<NothingCollected> NothingCollectedReports() {
    std::lock_guard<std::mutex> l(m_);
    return nothingCollected;
  }
  bool Running() {
    std::lock_guard<std::mutex> l(m_);
    return running;
  }
  std::vector<Counts> Completions() {
    std::lock_guard<std::mutex> l(m_);
    return completions;
  }
  std::string Caption() {
    std::lock_guard<std::mutex> l(m_);
    return caption;
  }
  std::vector<std::string> WriteFailures() {
    std::lock_guard<std::mutex> l(m_);
    return writeFailures;
  }

 private:
  std::mutex m_;
  bool running = false;
  std::string caption;
  std::vector<Counts> completions;
  std::vector<std::string> writeFailures;
  std::vector<NothingCollected> nothingCollected;
};

}  // namespace kestrune
