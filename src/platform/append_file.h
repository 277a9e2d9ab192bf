// A file that grows by appends and is read back at offsets: a run's journal, a day's log. Unlike
// the files of WriteFileBytes it is written in place, piece by piece, so whoever reads it after a
// kill must tell a complete piece from a torn one by its own framing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

// What OpenExclusive found at the name.
enum class AppendFileOpen {
  kOpened,      // open, created when missing, and locked until Close
  kLocked,      // another open of the file (in this process or another) holds its lock
  kNotRegular,  // a link, a folder, a pipe or a device: not opened, nothing changed
  kFailed,      // it cannot be opened or created (no permission, a read-only disk, no folder)
};

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens the file for reading and appending, creating it when missing. False when it cannot.
  bool Open(std::string_view gbkPath);
  // The same for a file one writer owns: a link at the name is never followed, anything but a
  // regular file is refused without being opened for writing, and an exclusive lock is held on
  // it until Close (on Linux a lock on the open file, on Windows a locked byte range). Nothing
  // is written or cut here.
  AppendFileOpen OpenExclusive(std::string_view gbkPath);
  // Opens an existing regular file to read it only, without following a link and without any
  // lock. False when there is none (or it is something else).
  bool OpenToRead(std::string_view gbkPath);
  bool IsOpen() const { return handle_ != kClosed; }
  // The file's size in bytes; -1 when it cannot be learnt. After OpenExclusive the lock keeps
  // every other writer out, so the size is learnt once, when the lock is taken, and followed
  // through this object's own appends and cuts from then on, without asking the system.
  std::int64_t Size() const;
  // Cuts the file to size bytes.
  bool Truncate(std::int64_t size);
  // Writes the bytes at the end of the file; false when not all of them could be written.
  bool Append(std::string_view bytes);
  // Reads size bytes from offset into out; false when fewer are there.
  bool ReadAt(std::int64_t offset, std::size_t size, std::string& out) const;
  // Pushes what was appended to the disk.
  bool Sync();
  // After OpenExclusive: removes the name while the lock is still held (only when the name
  // still leads to this file), then closes. True when the name is gone.
  bool RemoveAndClose();
  void Close();

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  std::string native_;  // OpenExclusive: the native name, for RemoveAndClose
  // OpenExclusive: the file's size as the lock found it and this object's writes changed it;
  // -1 when the system is asked (another open may write the file too, or a write went wrong).
  std::int64_t end_ = -1;
};

}  // namespace kestrune
