#include "engine/save_location.h"

#include <cctype>

#include "openplatform/time_helpers.h"
#include "text/files.h"
#include "text/text_search.h"

namespace kestrune {

SaveLocation SplitSavePath(std::string_view path) {
  SaveLocation loc;
  std::size_t last = std::string_view::npos;
  for (std::size_t pos = 0;
       (pos = FindGbk(path, kPathSeparatorText, pos)) != std::string_view::npos; ++pos)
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

std::string PackageCompanionStem(std::string_view path) {
  const SaveLocation loc = SplitSavePath(path);
  const std::string_view name = path.substr(loc.saveDirectory.size());
  // A dot is never the second byte of a GBK character.
  return loc.saveDirectory + std::string(name.substr(0, name.rfind('.')));
}

SavePathProblem CheckSavePath(std::string_view path) {
  if (!IsAbsolutePath(path)) return SavePathProblem::kRelative;
  constexpr std::string_view kSuffix = ".csv";
  if (path.size() < kSuffix.size()) return SavePathProblem::kNotCsv;
  const std::string_view tail = path.substr(path.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kSuffix[i])
      return SavePathProblem::kNotCsv;
  if (IsFolder(path)) return SavePathProblem::kIsFolder;
  const std::string folder = SplitSavePath(path).saveDirectory;
  if (!IsFolder(folder)) return SavePathProblem::kNoFolder;
  if (!CanCreateFileIn(folder)) return SavePathProblem::kFolderNotWritable;
  return SavePathProblem::kNone;
}

std::string DefaultPackagePath(std::string_view runDirectory) {
  std::string dir(runDirectory);
  while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
  return dir + std::string(kPathSeparatorText) + "csv" + UnixTimeText(true) + ".csv";
}

}  // namespace kestrune
