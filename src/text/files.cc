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

}  // namespace kestrune
