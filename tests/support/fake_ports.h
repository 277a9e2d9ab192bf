// Mutex-guarded ports for engine tests: a work list, a log that keeps its lines, a settings
// page with plain fields and a run view that records what it was told.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/memory_item_list.h"
#include "engine/ports.h"
#include "recording_log.h"

namespace kestrune {

using FakeItemList = MemoryItemList;

class FakeSettings : public SettingsView {
 public:
  bool download = false, taobaoOnly = false, adjust = false, uniform = false, format4x = false;
  std::string percent = "100", decimals = "", stock = "100";
  std::array<TextReplacement, 3> replacements;
  bool DownloadDescriptionPictures() override { return Get(download); }
  bool TaobaoPicturesOnly() override { return Get(taobaoOnly); }
  bool AdjustPrice() override { return Get(adjust); }
  std::string PricePercent() override { return Get(percent); }
  std::string PriceDecimals() override { return Get(decimals); }
  bool UniformStock() override { return Get(uniform); }
  std::string StockNumber() override { return Get(stock); }
  bool Format4X() override { return Get(format4x); }
  std::array<TextReplacement, 3> Replacements() override { return Get(replacements); }

 private:
  template <typename T>
  T Get(const T& v) {
    std::lock_guard<std::mutex> l(m_);
    return v;
  }
  std::mutex m_;
};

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
