// The log of the tests: keeps every line it is given (from any thread), shows each line to an
// optional hook first (on the appending thread, as a window thread would see it while a worker
// waits), and can wait for a line.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ports.h"

namespace kestrune {

// The message of a log line: without the leading date-time text and the CR LF.
inline std::string Message(const std::string& line) {
  std::size_t p = 0;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
    p += 2;  // the unit character
  }
  std::string m = p < line.size() ? line.substr(p) : std::string();
  if (m.size() >= 2 && m.compare(m.size() - 2, 2, "\r\n") == 0) m.resize(m.size() - 2);
  return m;
}

class RecordingLog : public OperationLog {
 public:
  void Append(const std::string& line) override {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hook = hook_;
    }
    if (hook) hook(line);
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  void SetHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // The lines without their date-time text and CR LF.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& line : Lines()) out.push_back(Message(line));
    return out;
  }
  // Lines that contain text.
  int Count(const std::string& text) {
    const std::vector<std::string> lines = Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  // Messages that begin with prefix.
  int CountStartingWith(const std::string& prefix) {
    const std::vector<std::string> messages = Messages();
    return static_cast<int>(
        std::count_if(messages.begin(), messages.end(),
                      [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
  }
  // Waits until some line contains text.
  bool WaitFor(const std::string& text, int ms = 30000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::function<void(const std::string&)> hook_;
};

}  // namespace kestrune
