#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace kestrune {

bool AppendFile::Open(std::string_view gbkPath) {
  Close();
  const std::string native = NativePath(gbkPath);
  if (native.empty()) return false;
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

std::int64_t AppendFile::Size() const {
  struct stat st {};
  if (handle_ == kClosed || ::fstat(static_cast<int>(handle_), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool AppendFile::Truncate(std::int64_t size) {
  return handle_ != kClosed && ::ftruncate(static_cast<int>(handle_), size) == 0;
}

bool AppendFile::Append(std::string_view bytes) {
  if (handle_ == kClosed) return false;
  const int fd = static_cast<int>(handle_);
  const std::int64_t before = Size();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A piece written only in part is taken back, so the next one starts at a piece's end.
      if (before >= 0) (void)::ftruncate(fd, before);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool AppendFile::ReadAt(std::int64_t offset, std::size_t size, std::string& out) const {
  if (handle_ == kClosed) return false;
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(static_cast<int>(handle_), out.data() + done, size - done,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out.resize(done);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AppendFile::Sync() {
  return handle_ != kClosed && ::fdatasync(static_cast<int>(handle_)) == 0;
}

void AppendFile::Close() {
  if (handle_ == kClosed) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

}  // namespace kestrune
