#include "app/run_directory.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "text/files.h"
#include "text/path_checks.h"

namespace kestrune {
namespace {

std::string WithoutTrailingSeparator(std::string dir) {
  while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
  return dir;
}

std::string ExecutableFolder(std::string_view executablePath) {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  std::string exe = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(executablePath);
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : exe.substr(0, slash);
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
  std::string exeDir = ExecutableFolder(executablePath);
  // An installed program lives in a folder the user cannot write: keep its files elsewhere.
  if (access(exeDir.c_str(), W_OK) == 0 && exeDir.rfind("/usr", 0) != 0)
    return PathFromNative(exeDir);
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  std::string dir = PathFromNative(base + "/kestrune");
  CreateFolders(dir);
  return dir;
}

std::string OptionsFilePath(std::string_view runDirectory) {
  return WithoutTrailingSeparator(std::string(runDirectory)) + "/options/options.ini";
}

}  // namespace kestrune
