#include "text/files.h"

#include <string>

#include "text/gbk.h"

namespace kestrune {

bool CreateFolders(std::string_view gbkPath) {
  std::string p(UpToNul(gbkPath));
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i] == kPathSeparator) CreateFolder(p.substr(0, i));
  }
  return CreateFolder(p);
}

bool IsWriteLeftoverName(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  constexpr std::size_t kTag = 8;
  // "." + at least one character of the name + "." + tag + ".tmp"
  if (name.size() < 1 + 1 + 1 + kTag + kEnd.size() || name.front() != '.') return false;
  if (name.substr(name.size() - kEnd.size()) != kEnd) return false;
  const std::string_view tag = name.substr(name.size() - kEnd.size() - kTag, kTag);
  for (char c : tag)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return name[name.size() - kEnd.size() - kTag - 1] == '.';
}

int RemoveWriteLeftovers(std::string_view gbkFolder, std::int64_t minimumAgeSeconds) {
  std::string folder(UpToNul(gbkFolder));
  if (folder.empty()) return 0;
  if (folder.back() != kPathSeparator) folder += kPathSeparator;
  int removed = 0;
  for (const FolderEntry& entry : ListFolder(folder)) {
    if (!entry.regularFile || !IsWriteLeftoverName(entry.name)) continue;
    if (entry.secondsSinceWritten < minimumAgeSeconds) continue;
    if (RemoveFile(folder + entry.name)) ++removed;
  }
  return removed;
}

}  // namespace kestrune
