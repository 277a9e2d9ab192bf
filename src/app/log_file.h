// The desktop program's operation log on disk: every line the log view shows, appended to
// logs/YYYY-MM-DD.log in the run directory (GBK, CR LF as shown), one file per day. The view
// keeps only its last lines; these files keep them all.
#pragma once

#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/local_time.h"

namespace kestrune {

class DailyLogFile {
 public:
  explicit DailyLogFile(std::string runDirectory);
  // Appends one finished line to the file of the day of now; false when it cannot be written
  // (the line is then in the view only; a file that cannot be opened is not tried again until
  // the day changes). A line is written in one piece.
  bool Append(std::string_view line, const LocalTime& now);
  // The file of a day.
  std::string PathFor(const LocalTime& day) const;

 private:
  std::string folder_;
  std::string openPath_;     // the file open now ("" for none)
  std::string refusedPath_;  // a file that could not be opened: not tried again every line
  AppendFile file_;
};

}  // namespace kestrune
