// A file that grows by appends and is read back at offsets: a run's journal. Unlike the files of
// WriteFileBytes it is written in place, piece by piece, so whoever reads it after a kill must
// tell a complete piece from a torn one by its own framing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens the file for reading and appending, creating it when missing. False when it cannot.
  bool Open(std::string_view gbkPath);
  bool IsOpen() const { return handle_ != kClosed; }
  // The file's size in bytes; -1 when it cannot be learnt.
  std::int64_t Size() const;
  // Cuts the file to size bytes (a torn end goes before anything is appended).
  bool Truncate(std::int64_t size);
  // Writes the bytes at the end of the file; false when not all of them could be written.
  bool Append(std::string_view bytes);
  // Reads size bytes from offset into out; false when fewer are there.
  bool ReadAt(std::int64_t offset, std::size_t size, std::string& out) const;
  // Pushes what was appended to the disk.
  bool Sync();
  void Close();

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

}  // namespace kestrune
