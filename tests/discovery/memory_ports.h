// The work list and the log as plain data behind a mutex, for discovery tests.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/memory_item_list.h"
#include "engine/ports.h"
#include "text/gbk.h"

namespace kestrune {

// Keeps the messages of the lines: the date-time text and the CR LF taken off.
class MemoryLog : public OperationLog {
 public:
  void Append(const std::string& line) override {
    std::string message = line;
    if (message.size() >= 2 && message.compare(message.size() - 2, 2, "\r\n") == 0)
      message.resize(message.size() - 2);
    // The message starts at its first blank; the date-time text has none.
    const std::size_t blank = message.find(' ');
    message = blank == std::string::npos ? "" : message.substr(blank);
    std::lock_guard<std::mutex> l(m_);
    lines_.push_back(std::move(message));
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> l(m_);
    return lines_;
  }
  // Messages that begin with prefix (GBK).
  int CountStartingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> l(m_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& s) {
      return s.rfind(prefix, 0) == 0;
    }));
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace kestrune
