#include "engine/save_location.h"

#include "openplatform/time_helpers.h"
#include "text/files.h"
#include "text/text_search.h"

namespace kestrune {

SaveLocation SplitSavePath(std::string_view path) {
  SaveLocation loc;
  std::size_t last = std::string_view::npos;
  for (std::size_t pos = 0; (pos = FindGbk(path, kPathSeparatorText, pos)) != std::string_view::npos;
       ++pos)
    last = pos;
  std::string_view name = path;
  if (last != std::string_view::npos) {
    loc.saveDirectory = std::string(path.substr(0, last + 1));
    name = path.substr(last + 1);
  }
  std::size_t dot = FindGbk(name, ".");
  if (dot != std::string_view::npos && dot > 0) loc.csvBaseName = std::string(name.substr(0, dot));
  return loc;
}

std::string DefaultPackagePath(std::string_view runDirectory) {
  std::string dir(runDirectory);
  while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
  return dir + std::string(kPathSeparatorText) + "csv" + UnixTimeText(true) + ".csv";
}

}  // namespace kestrune
