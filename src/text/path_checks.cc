/*
 * Answers questions about paths by asking the file system, except for the absolute test, which
 * looks at the first character alone. The other functions pass each GBK path through NativePath
 * first, and errors the file system reports come back as a plain no or as the unchanged path, not
 * as exceptions.
 */
#include "text/path_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "text/files.h"

namespace kestrune {

bool IsAbsolutePath(std::string_view gbkPath) {
  return !gbkPath.empty() && gbkPath.front() == kPathSeparator;
}

std::string AbsolutePath(std::string_view gbkPath) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(NativePath(gbkPath), ec);
  if (ec) return std::string(gbkPath);
  return PathFromNative(p.lexically_normal().string());
}

bool IsFolder(std::string_view gbkPath) {
  std::error_code ec;
  return std::filesystem::is_directory(NativePath(gbkPath), ec);
}

bool CanCreateFileIn(std::string_view gbkFolder) {
  static std::atomic<unsigned> counter{0};
  std::string folder = NativePath(gbkFolder);
  if (folder.empty()) return false;
  if (folder.back() != kPathSeparator) folder += kPathSeparator;
  // Process id and counter keep probes of several processes and threads apart; O_EXCL makes open
  // fail on a name already there, so the unlink below is reached only for a file created here.
  const std::string probe = folder + ".kestrune-write-check-" + std::to_string(getpid()) + "-" +
                            std::to_string(counter++);
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

bool SameFile(std::string_view gbkPathA, std::string_view gbkPathB) {
  const std::filesystem::path a = NativePath(gbkPathA), b = NativePath(gbkPathB);
  std::error_code ec;
  // Two names of one file (hard links, links to it) are the same file.
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  // equivalent cannot match a file that does not exist yet, so the paths are compared after
  // resolving links in the part that exists.
  std::error_code ea, eb;
  const std::filesystem::path ra =
      std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const std::filesystem::path rb =
      std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  return !ea && !eb && ra == rb;
}

}  // namespace kestrune
