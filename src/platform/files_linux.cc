#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "platform/file_steps.h"
#include "platform/gbk_codec.h"

namespace kestrune {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A symbolic link is followed, so the link stays and its file gets the new content, as writing
// through it would have done. A dangling link is replaced by the file. st describes the target;
// exists says whether there is one.
std::string ReplaceTarget(const std::string& native, struct stat& st, bool& exists) {
  exists = lstat(native.c_str(), &st) == 0;
  if (!exists || !S_ISLNK(st.st_mode)) return native;
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(native.c_str(), nullptr),
                                                         &std::free);
  exists = real && ::stat(real.get(), &st) == 0;
  if (!real) return native;
  return real.get();
}

std::string FolderOf(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

// A hidden name beside the target ending in ".tmp", so what a killed program leaves behind is
// never taken for the file itself (a package, a list file, an INI file).
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Room for the decoration within the file-name limit; cut before a UTF-8 continuation byte.
  std::size_t keep = std::min<std::size_t>(base.size(), 100);
  while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
    --keep;
  base.resize(keep);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned tag = static_cast<unsigned>(now) ^ (static_cast<unsigned>(getpid()) << 16) ^
                         (counter.fetch_add(1) * 2654435761u);
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), ".%08x.tmp", tag);
    tempPath = folder + "." + base + suffix;
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The rename itself is made durable by flushing the folder that holds the new name.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (fsync(fd) == 0) TellFileStep(FileStep::kFolderSynced, folder);
  ::close(fd);
}

// A device or a FIFO is written in place: renaming over it would replace the node itself (as
// root, /dev/null). A FIFO without a reader fails at once rather than blocking.
bool WriteInPlace(const std::string& target, const std::function<bool(int)>& fill) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const bool ok = fill(fd);
  return ::close(fd) == 0 && ok;
}

// fill writes the temporary file through fd or by its name; nameWriter says it used the name,
// so the flush goes through a fresh descriptor of whatever file now has that name.
bool ReplaceFile(std::string_view gbkPath, FileSync sync, bool nameWriter,
                 const std::function<bool(int fd, const std::string& tempPath)>& fill) {
  const std::string native = NativePath(gbkPath);
  if (native.empty()) return false;
  struct stat old {};
  bool exists = false;
  const std::string target = ReplaceTarget(native, old, exists);
  if (exists && S_ISDIR(old.st_mode)) return false;
  if (exists && !S_ISREG(old.st_mode))
    return WriteInPlace(target, [&](int fd) { return fill(fd, target); });

  std::string temp;
  int fd = CreateTemporaryBeside(target, temp);
  if (fd < 0) return false;
  // The replacement keeps the permissions the user gave the old file.
  if (exists) fchmod(fd, old.st_mode & 07777);
  bool ok = fill(fd, temp);
  if (ok && nameWriter) {
    ::close(fd);
    fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0;
  }
  if (ok && sync == FileSync::kToDisk) {
    ok = fsync(fd) == 0;
    if (ok) TellFileStep(FileStep::kFileSynced, temp);
  }
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (ok) TellFileStep(FileStep::kRenamed, target);
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  if (sync == FileSync::kToDisk) SyncFolder(FolderOf(target));
  return true;
}

}  // namespace

std::string NativePath(std::string_view gbkPath) { return GbkToUtf8(UpToNul(gbkPath)); }
std::string PathFromNative(std::string_view nativePath) { return Utf8ToGbk(nativePath); }

bool CreateFolder(std::string_view gbkPath) {
  std::string p = NativePath(gbkPath);
  if (p.empty()) return false;
  if (mkdir(p.c_str(), 0755) == 0) return true;
  struct stat st {};
  return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteFileBytes(std::string_view gbkPath, std::string_view bytes, FileSync sync) {
  return ReplaceFile(gbkPath, sync, false,
                     [bytes](int fd, const std::string&) { return WriteAll(fd, bytes); });
}

bool WriteFileVia(std::string_view gbkPath,
                  const std::function<bool(const std::string& nativeTempPath)>& write) {
  return ReplaceFile(gbkPath, FileSync::kToDisk, true,
                     [&write](int, const std::string& temp) { return write(temp); });
}

bool WriteNewFileInPlace(std::string_view gbkPath, std::string_view bytes) {
  const std::string native = NativePath(gbkPath);
  if (native.empty()) return false;
  int fd = -1;
  // A name that another writer takes again at once, every time, is given up on.
  for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
    // O_EXCL follows no link: a link at the name is itself what is there.
    fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno == EINTR) continue;
    if (errno != EEXIST) return false;
    if (::unlink(native.c_str()) == 0)
      TellFileStep(FileStep::kRemoved, native);
    else if (errno != ENOENT)
      return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(native.c_str());  // the file made here, never one that was there before
  return ok;
}

bool WriteFileInPlace(std::string_view gbkPath, std::string_view bytes) {
  const std::string native = NativePath(gbkPath);
  if (native.empty()) return false;
  // A FIFO without a reader fails at once rather than blocking; a regular file is unaffected.
  const int fd = ::open(native.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  bool regular = true;
  if (!ok) {
    struct stat st {};
    regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok && regular) ::unlink(native.c_str());
  return ok;
}

bool LinkOrCopyFile(std::string_view gbkFrom, std::string_view gbkTo) {
  const std::string from = NativePath(gbkFrom);
  const std::string to = NativePath(gbkTo);
  if (from.empty() || to.empty()) return false;
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  // Already one file (a package that names the earlier one's file itself): removing the name
  // first would lose it.
  if (SameFile(gbkFrom, gbkTo)) return true;
  // A name that cannot be let go of may itself be a link to another earlier file: never
  // written through.
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return false;
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  std::string bytes;
  return ReadFileBytes(gbkFrom, bytes) && WriteFileInPlace(gbkTo, bytes);
}

bool ReadFileBytes(std::string_view gbkPath, std::string& out) {
  std::string p = NativePath(gbkPath);
  const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(p.c_str(), "rb"),
                                                                &std::fclose);
  if (!file) return false;
  std::FILE* f = file.get();
  std::string data;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) data.append(buffer, n);
  bool ok = !std::ferror(f);
  if (ok) out = std::move(data);
  return ok;
}

bool FileExists(std::string_view gbkPath) {
  struct stat st {};
  return stat(NativePath(gbkPath).c_str(), &st) == 0;
}

bool RemoveFile(std::string_view gbkPath) {
  const std::string p = NativePath(gbkPath);
  if (p.empty()) return false;
  if (::unlink(p.c_str()) == 0) {
    TellFileStep(FileStep::kRemoved, p);
    return true;
  }
  return errno == ENOENT;
}

std::vector<FolderEntry> ListFolder(std::string_view gbkFolder) {
  std::vector<FolderEntry> entries;
  const std::string folder = NativePath(gbkFolder);
  if (folder.empty()) return entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  const std::time_t now = std::time(nullptr);
  while (const dirent* item = ::readdir(dir)) {
    const std::string native = item->d_name;
    if (native == "." || native == "..") continue;
    FolderEntry entry;
    entry.name = PathFromNative(native);
    if (NativePath(entry.name) != native) continue;  // no GBK form: it would name another file
    struct stat st {};
    if (::fstatat(dirfd(dir), native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.regularFile = S_ISREG(st.st_mode);
    entry.secondsSinceWritten =
        st.st_mtime < now ? static_cast<std::int64_t>(now - st.st_mtime) : 0;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

ReadFileResult ReadRegularFile(std::string_view gbkPath, std::size_t maxBytes, std::string& out) {
  const std::string p = NativePath(gbkPath);
  // Looked at before it is opened: opening a FIFO for reading waits for a writer.
  struct stat st {};
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return ReadFileResult::kUnreadable;
  if (!S_ISREG(st.st_mode)) return ReadFileResult::kNotRegular;
  if (static_cast<std::size_t>(st.st_size) > maxBytes) return ReadFileResult::kTooLarge;
  // Swapped for something else in between, it still cannot block or run on.
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ReadFileResult::kUnreadable;
  ReadFileResult result = ReadFileResult::kRead;
  std::string data;
  if (fstat(fd, &st) != 0) {
    result = ReadFileResult::kUnreadable;
  } else if (!S_ISREG(st.st_mode)) {
    result = ReadFileResult::kNotRegular;
  } else {
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = ReadFileResult::kUnreadable;
        break;
      }
      if (n == 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      if (data.size() > maxBytes) {  // grew while being read
        result = ReadFileResult::kTooLarge;
        break;
      }
    }
  }
  ::close(fd);
  if (result == ReadFileResult::kRead) out = std::move(data);
  return result;
}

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
  std::error_code ea, eb;
  const std::filesystem::path ra =
      std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const std::filesystem::path rb =
      std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  return !ea && !eb && ra == rb;
}

}  // namespace kestrune
