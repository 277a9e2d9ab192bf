#include "app/run_directory.h"

#include "platform/process.h"
#include "text/files.h"

namespace kestrune {
namespace {

std::string WithoutTrailingSeparator(std::string dir) {
  while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
  return dir;
}

}  // namespace

std::string ResolveRunDirectory(std::string_view homeOption, std::string_view executablePath) {
  if (!homeOption.empty()) {
    // Absolute, so the data-package path proposed inside it does not depend on the current
    // folder (a run refuses a relative save path).
    const std::string home = AbsolutePath(homeOption);
    CreateFolders(home);
    return WithoutTrailingSeparator(home);
  }
  if (std::string programFolder = WritableProgramFolder(executablePath); !programFolder.empty())
    return programFolder;
  std::string dir = UserDataFolder();
  CreateFolders(dir);
  return dir;
}

std::string OptionsFilePath(std::string_view runDirectory) {
  const std::string separator(kPathSeparatorText);
  return WithoutTrailingSeparator(std::string(runDirectory)) + separator + "options" + separator +
         "options.ini";
}

}  // namespace kestrune
