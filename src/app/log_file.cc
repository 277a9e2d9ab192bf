/*
 * Appends log lines to a file chosen by the caller's date, keeping one file open and switching
 * when the computed path changes.
 */
#include "app/log_file.h"

#include <cstdio>

#include "platform/files.h"
#include "text/files.h"

namespace kestrune {

DailyLogFile::DailyLogFile(std::string runDirectory)
    : folder_(std::move(runDirectory) + std::string(kPathSeparatorText) + "logs") {}

std::string DailyLogFile::PathFor(const LocalTime& day) const {
  char name[32];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d.log", day.year, day.month, day.day);
  return folder_ + std::string(kPathSeparatorText) + name;
}

bool DailyLogFile::Append(std::string_view line, const LocalTime& now) {
  const std::string path = PathFor(now);
  if (path != openPath_ || !file_.IsOpen()) {
    // A refused path fails at once, without touching the disk. A failed append further down does
    // not mark the path, so the next line tries again.
    if (path == refusedPath_) return false;
    file_.Close();
    openPath_.clear();
    if (!CreateFolders(folder_) || !file_.Open(path)) {
      refusedPath_ = path;
      return false;
    }
    openPath_ = path;
  }
  return file_.Append(line);
}

}  // namespace kestrune
