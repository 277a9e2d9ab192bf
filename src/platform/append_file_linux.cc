/*
 * Holds one descriptor per object and builds all reads, writes and cuts on it. Each way of opening
 * closes what was held before and accepts a regular file only; the exclusive one also takes a
 * flock, keeps the native name and starts the size kept in end_. While end_ is not negative, Size
 * answers from it, so whatever changes the file's length here must keep it in step. Close resets
 * all of this, and the object can then be opened again.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_steps.h"
#include "platform/files.h"

namespace kestrune {

bool AppendFile::Open(std::string_view gbkPath) {
  Close();
  const std::string native = NativePath(gbkPath);
  if (native.empty()) return false;
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  // Checked on the descriptor, not the name, so the file examined is the very one used afterwards.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

AppendFileOpen AppendFile::OpenExclusive(std::string_view gbkPath) {
  Close();
  const std::string native = NativePath(gbkPath);
  if (native.empty()) return AppendFileOpen::kFailed;
  // A few tries: a holder that removes the name just as it is opened leaves a file nobody will
  // find again, and the lock on it would keep no one out.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // No link is followed, and a FIFO opens without waiting for a reader.
    const int fd = ::open(native.c_str(),
                          O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
      // ELOOP is O_NOFOLLOW meeting a link, EISDIR a folder opened for writing, ENXIO a socket,
      // for example.
      if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return AppendFileOpen::kNotRegular;
      if (errno == EINTR) continue;
      return AppendFileOpen::kFailed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return AppendFileOpen::kNotRegular;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int locked;
    // flock belongs to the open file, not the process, so a second open in this process is refused
    // too.
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(fd);
      return held ? AppendFileOpen::kLocked : AppendFileOpen::kFailed;
    }
    struct stat named {};
    // The lock counts only if the name still leads to the locked inode. Say inode 7 was opened
    // here, then its holder unlinked it and closed: the lock on 7 succeeds, but the name is
    // missing or leads to inode 9, so the loop goes round again.
    if (::lstat(native.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino) {
      handle_ = fd;
      native_ = native;
      // Taken from named, not st: st was read before the lock, when another holder could still
      // append.
      end_ = static_cast<std::int64_t>(named.st_size);  // learnt under the lock
      return AppendFileOpen::kOpened;
    }
    ::close(fd);  // the name went (or was replaced) meanwhile: open what it names now
  }
  return AppendFileOpen::kFailed;
}

bool AppendFile::OpenToRead(std::string_view gbkPath) {
  Close();
  const std::string native = NativePath(gbkPath);
  if (native.empty()) return false;
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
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
  if (handle_ != kClosed && end_ >= 0) return end_;
  struct stat st {};
  if (handle_ == kClosed || ::fstat(static_cast<int>(handle_), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool AppendFile::Truncate(std::int64_t size) {
  if (handle_ == kClosed) return false;
  const bool cut = ::ftruncate(static_cast<int>(handle_), size) == 0;
  if (end_ >= 0) {
    // Cleared first, or Size would hand back the old value instead of asking fstat.
    end_ = -1;
    end_ = cut ? size : Size();
  }
  return cut;
}

bool AppendFile::Append(std::string_view bytes) {
  if (handle_ == kClosed) return false;
  const int fd = static_cast<int>(handle_);
  // The point a failed append is cut back to: with 100 bytes in the file and 12 of 30 written when
  // the disk fills, it returns to 100.
  const std::int64_t before = Size();
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A piece written only in part is taken back, so the next one starts at a piece's end.
      if (before >= 0) (void)::ftruncate(fd, before);
      // What the file holds now is asked of the system again (the cut may have failed).
      if (end_ >= 0) {
        end_ = -1;
        end_ = Size();
      }
      return false;
    }
    // A short write is no failure; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (end_ >= 0) end_ = before + size;
  return true;
}

bool AppendFile::ReadAt(std::int64_t offset, std::size_t size, std::string& out) const {
  if (handle_ == kClosed) return false;
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's file position alone. If 10 bytes are asked for and 6 are
    // there, out ends up with those 6 and the result is false.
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
  if (handle_ == kClosed || ::fdatasync(static_cast<int>(handle_)) != 0) return false;
  TellFileStep(FileStep::kFileSynced, native_);
  return true;
}

bool AppendFile::RemoveAndClose() {
  if (handle_ == kClosed || native_.empty()) return false;
  struct stat st {
  }, named{};
  bool gone = true;
  // If the name now leads to another file, that one is left alone and gone stays true. The unlink
  // comes before Close, so nobody can take the lock while the name still leads here.
  if (::fstat(static_cast<int>(handle_), &st) == 0 && ::lstat(native_.c_str(), &named) == 0 &&
      named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
    gone = ::unlink(native_.c_str()) == 0 || errno == ENOENT;
    if (gone) TellFileStep(FileStep::kRemoved, native_);
  }
  Close();
  return gone;
}

// Closing the descriptor also lets go of the flock.
void AppendFile::Close() {
  if (handle_ == kClosed) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
  native_.clear();
  end_ = -1;
}

}  // namespace kestrune
