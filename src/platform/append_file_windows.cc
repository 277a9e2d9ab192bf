#include "platform/append_file.h"

#include <windows.h>

#include "platform/file_steps.h"
#include "platform/files.h"
#include "platform/wide_text_windows.h"

namespace kestrune {
namespace {

HANDLE H(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The byte an exclusive open locks: far beyond any journal's end, so the lock keeps every other
// writer out without standing in the way of reads of the file's bytes.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool DeletePending(HANDLE h) {
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) &&
         info.DeletePending;
}

}  // namespace

bool AppendFile::Open(std::string_view gbkPath) {
  Close();
  const std::wstring wide = WideFrom(std::string(gbkPath), kGbkCodePage);
  if (wide.empty()) return false;
  // Shared for deletion too: a finished run removes its journal while an older, stopped run of
  // the same path may not yet have let go of it.
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

AppendFileOpen AppendFile::OpenExclusive(std::string_view gbkPath) {
  Close();
  const std::wstring wide = WideFrom(std::string(gbkPath), kGbkCodePage);
  if (wide.empty()) return AppendFileOpen::kFailed;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // A link (a reparse point) is opened as itself, never followed; a folder is not opened
    // without backup semantics.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      return AppendFileOpen::kNotRegular;
    const HANDLE h =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return AppendFileOpen::kFailed;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      CloseHandle(h);
      return AppendFileOpen::kNotRegular;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      const DWORD error = GetLastError();
      CloseHandle(h);
      return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? AppendFileOpen::kLocked
                                                                        : AppendFileOpen::kFailed;
    }
    LARGE_INTEGER size;
    if (!DeletePending(h) && GetFileSizeEx(h, &size)) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      native_ = std::string(gbkPath);
      end_ = size.QuadPart;  // learnt under the lock
      return AppendFileOpen::kOpened;
    }
    CloseHandle(h);  // its holder removed it just now: open what the name gives next
  }
  return AppendFileOpen::kFailed;
}

bool AppendFile::OpenToRead(std::string_view gbkPath) {
  Close();
  const std::wstring wide = WideFrom(std::string(gbkPath), kGbkCodePage);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

std::int64_t AppendFile::Size() const {
  if (handle_ != kClosed && end_ >= 0) return end_;
  LARGE_INTEGER size;
  if (handle_ == kClosed || !GetFileSizeEx(H(handle_), &size)) return -1;
  return size.QuadPart;
}

bool AppendFile::Truncate(std::int64_t size) {
  if (handle_ == kClosed) return false;
  LARGE_INTEGER at;
  at.QuadPart = size;
  const bool cut =
      SetFilePointerEx(H(handle_), at, nullptr, FILE_BEGIN) && SetEndOfFile(H(handle_));
  if (end_ >= 0) {
    end_ = -1;
    end_ = cut ? size : Size();
  }
  return cut;
}

bool AppendFile::Append(std::string_view bytes) {
  if (handle_ == kClosed) return false;
  // Where the end is comes with the move there: the size needs no asking of its own.
  LARGE_INTEGER zero, end;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(H(handle_), zero, &end, FILE_END)) return false;
  const std::int64_t before = end.QuadPart;
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  while (!bytes.empty()) {
    const DWORD piece = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(H(handle_), bytes.data(), piece, &written, nullptr) || written == 0) {
      // A piece written only in part is taken back, so the next one starts at a piece's end.
      Truncate(before);
      return false;
    }
    bytes.remove_prefix(written);
  }
  if (end_ >= 0) end_ = before + size;
  return true;
}

bool AppendFile::ReadAt(std::int64_t offset, std::size_t size, std::string& out) const {
  if (handle_ == kClosed) return false;
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    const std::uint64_t where = static_cast<std::uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const std::size_t left = size - done;
    const DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD read = 0;
    if (!ReadFile(H(handle_), out.data() + done, piece, &read, &at) || read == 0) {
      out.resize(done);
      return false;
    }
    done += read;
  }
  return true;
}

bool AppendFile::Sync() {
  if (handle_ == kClosed || !FlushFileBuffers(H(handle_))) return false;
  TellFileStep(FileStep::kFileSynced, NativePath(native_));
  return true;
}

bool AppendFile::RemoveAndClose() {
  if (handle_ == kClosed || native_.empty()) return false;
  // Marked for removal through the handle itself, so it is this file that goes, whatever the
  // name leads to; it goes with the last handle, which the lock keeps to this one.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  bool gone = SetFileInformationByHandle(H(handle_), FileDispositionInfo, &disposition,
                                         sizeof disposition) != 0;
  if (!gone) gone = DeleteFileW(WideFrom(native_, kGbkCodePage).c_str()) != 0;
  const std::string native = NativePath(native_);
  Close();
  if (gone) TellFileStep(FileStep::kRemoved, native);
  return gone;
}

void AppendFile::Close() {
  if (handle_ == kClosed) return;
  CloseHandle(H(handle_));
  handle_ = kClosed;
  native_.clear();
  end_ = -1;
}

}  // namespace kestrune
