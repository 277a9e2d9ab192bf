#include "app/run_directory.h"

#include "platform/process.h"
#include "text/files.h"
#include "text/md5.h"

namespace kestrune {
namespace {

std::string WithoutTrailingSeparator(std::string dir) {
  while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
  return dir;
}

}  // namespace

std::string ResolveRunDirectory(std::string_view homeOption, std::string_view executablePath,
                                RunDirectoryKind* kind) {
  RunDirectoryKind ignored = RunDirectoryKind::kChosen;
  RunDirectoryKind& from = kind ? *kind : ignored;
  from = RunDirectoryKind::kChosen;
  if (!homeOption.empty()) {
    // Absolute, so the data-package path proposed inside it does not depend on the current
    // folder (a run refuses a relative save path).
    const std::string home = AbsolutePath(homeOption);
    CreateFolders(home);
    return WithoutTrailingSeparator(home);
  }
  from = RunDirectoryKind::kProgramFolder;
  if (std::string programFolder = WritableProgramFolder(executablePath); !programFolder.empty())
    return programFolder;
  from = RunDirectoryKind::kUserData;
  std::string dir = UserDataFolder();
  CreateFolders(dir);
  return dir;
}

std::string InstanceName(std::string_view runDirectory) {
  // The folder as the file system names it, so "--home D" and "--home D/" are one copy.
  return Md5Hex(WithoutTrailingSeparator(AbsolutePath(runDirectory)), true);
}

std::string OptionsFilePath(std::string_view runDirectory) {
  const std::string separator(kPathSeparatorText);
  return WithoutTrailingSeparator(std::string(runDirectory)) + separator + "options" + separator +
         "options.ini";
}

}  // namespace kestrune
