#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/file_steps.h"
#include "platform/gbk_codec.h"
#include "platform/wide_text_windows.h"

namespace kestrune {
namespace {

// GBK paths go to the wide API as UTF-16, whatever the system's code page is.
std::wstring WidePath(std::string_view gbkPath) { return WideFrom(UpToNul(gbkPath), kGbkCodePage); }
std::string GbkPath(const std::filesystem::path& p) { return BytesFrom(p.native(), kGbkCodePage); }

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A hidden name beside the target ending in ".tmp", so what a killed program leaves behind is
// never taken for the file itself.
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& tempPath) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
  if (base.size() > 100) base.resize(100);
  if (!base.empty() && IS_HIGH_SURROGATE(base.back())) base.pop_back();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned tag = static_cast<unsigned>(now) ^ (GetCurrentProcessId() << 16) ^
                         (counter.fetch_add(1) * 2654435761u);
    wchar_t suffix[16];
    swprintf(suffix, 16, L".%08x.tmp", tag);
    tempPath = folder + L"." + base + suffix;
    const HANDLE h = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// fill writes the temporary file through its handle or by its name; nameWriter says it uses
// the name: the file is then closed for it (nothing else may open a file this handle holds),
// and the flush goes through a fresh handle of whatever file now has that name.
bool ReplaceFile(std::string_view gbkPath, FileSync sync, bool nameWriter,
                 const std::function<bool(HANDLE, const std::wstring&)>& fill) {
  const std::wstring target = WidePath(gbkPath);
  if (target.empty()) return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A device (NUL, CON) is written in place: it cannot be replaced.
    const HANDLE existing =
        CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE && GetFileType(existing) != FILE_TYPE_DISK) {
      CloseHandle(existing);
      const HANDLE device =
          CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (device == INVALID_HANDLE_VALUE) return false;
      const bool ok = fill(device, target);
      return CloseHandle(device) && ok;
    }
    if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
  }
  std::wstring temp;
  HANDLE h = CreateTemporaryBeside(target, temp);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (nameWriter) {
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
  bool ok = fill(h, temp);
  if (ok && nameWriter) {
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = h != INVALID_HANDLE_VALUE;
  }
  if (ok && sync == FileSync::kToDisk) {
    ok = FlushFileBuffers(h) != 0;
    if (ok) TellFileStep(FileStep::kFileSynced, BytesFrom(temp, CP_UTF8));
  }
  if (h != INVALID_HANDLE_VALUE && !CloseHandle(h)) ok = false;
  if (ok) {
    DWORD flags = MOVEFILE_REPLACE_EXISTING;
    if (sync == FileSync::kToDisk) flags |= MOVEFILE_WRITE_THROUGH;
    ok = MoveFileExW(temp.c_str(), target.c_str(), flags) != 0;
    if (ok) {
      const std::string named = BytesFrom(target, CP_UTF8);
      TellFileStep(FileStep::kRenamed, named);
      // The move's write-through has put the new name on the disk: the folder's sync.
      if (sync == FileSync::kToDisk) {
        const std::size_t slash = named.find_last_of("\\/");
        TellFileStep(FileStep::kFolderSynced,
                     slash == std::string::npos ? std::string() : named.substr(0, slash));
      }
    }
  }
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

}  // namespace

std::string NativePath(std::string_view gbkPath) { return GbkToUtf8(UpToNul(gbkPath)); }
std::string PathFromNative(std::string_view nativePath) { return Utf8ToGbk(nativePath); }

bool CreateFolder(std::string_view gbkPath) {
  const std::wstring p = WidePath(gbkPath);
  if (p.empty()) return false;
  if (CreateDirectoryW(p.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteFileBytes(std::string_view gbkPath, std::string_view bytes, FileSync sync) {
  return ReplaceFile(gbkPath, sync, false,
                     [bytes](HANDLE h, const std::wstring&) { return WriteAll(h, bytes); });
}

bool WriteFileInPlace(std::string_view gbkPath, std::string_view bytes) {
  const std::wstring target = WidePath(gbkPath);
  if (target.empty()) return false;
  const HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(h, bytes);
  const bool disk = ok || GetFileType(h) == FILE_TYPE_DISK;
  if (!CloseHandle(h)) ok = false;
  if (!ok && disk) DeleteFileW(target.c_str());
  return ok;
}

bool WriteNewFileInPlace(std::string_view gbkPath, std::string_view bytes) {
  const std::wstring target = WidePath(gbkPath);
  if (target.empty()) return false;
  HANDLE h = INVALID_HANDLE_VALUE;
  // A name that another writer takes again at once, every time, is given up on.
  for (int attempt = 0; attempt < 4 && h == INVALID_HANDLE_VALUE; ++attempt) {
    h = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    if (DeleteFileW(target.c_str())) {
      TellFileStep(FileStep::kRemoved, BytesFrom(target, CP_UTF8));
    } else {
      const DWORD gone = GetLastError();
      if (gone != ERROR_FILE_NOT_FOUND && gone != ERROR_PATH_NOT_FOUND) return false;
    }
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(h, bytes);
  if (!CloseHandle(h)) ok = false;
  if (!ok) DeleteFileW(target.c_str());  // the file made here, never one that was there before
  return ok;
}

bool LinkOrCopyFile(std::string_view gbkFrom, std::string_view gbkTo) {
  const std::wstring from = WidePath(gbkFrom);
  const std::wstring to = WidePath(gbkTo);
  if (from.empty() || to.empty()) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0))
    return false;
  // Already one file (a package that names the earlier one's file itself): removing the name
  // first would lose it.
  if (SameFile(gbkFrom, gbkTo)) return true;
  // A name that cannot be let go of may itself be a link to another earlier file: never
  // written through.
  if (!DeleteFileW(to.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    return false;
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return true;
  std::string bytes;
  return ReadFileBytes(gbkFrom, bytes) && WriteFileInPlace(gbkTo, bytes);
}

namespace {

// The path in the system code page, when that page has a form for every character of it.
bool SystemCodePageForm(const std::wstring& path, std::string& out) {
  // UTF-8 as the system code page takes no best-fit flags, and has a form for every name.
  if (GetACP() == CP_UTF8) {
    out = BytesFrom(path, CP_UTF8);
    return !out.empty() || path.empty();
  }
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(),
                                    static_cast<int>(path.size()), nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  out.assign(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(path.size()),
                      out.data(), n, nullptr, &lost);
  return !lost && WideFrom(out, CP_ACP) == path;
}

// A narrow name that the C library's file functions open (they read names in the system code
// page) for an existing file or folder: its own, else its short name, whose characters the
// system chose.
bool NarrowName(const std::wstring& path, std::string& out) {
  if (SystemCodePageForm(path, out)) return true;
  std::wstring shortPath(32768, L'\0');
  const DWORD n =
      GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  if (n == 0 || n >= shortPath.size()) return false;
  shortPath.resize(n);
  return SystemCodePageForm(shortPath, out);
}

// An empty file of ASCII name in the system's temporary folder, for a writer that cannot open
// the one beside the target.
bool CreateScratchFile(std::wstring& wide, std::string& narrow) {
  std::wstring folder(MAX_PATH + 1, L'\0');
  const DWORD n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (n == 0 || n >= folder.size()) return false;
  folder.resize(n);
  if (folder.back() != L'\\') folder += L'\\';
  std::string narrowFolder;
  if (!NarrowName(folder, narrowFolder)) return false;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned tag = static_cast<unsigned>(GetTickCount64()) ^ (GetCurrentProcessId() << 16) ^
                         (counter.fetch_add(1) * 2654435761u);
    char name[32];
    std::snprintf(name, sizeof(name), "kestrune-%08x.tmp", tag);
    wide = folder + WideFrom(name, CP_ACP);
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      narrow = narrowFolder + name;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

}  // namespace

// A library opens the file by a narrow name in the system code page, which may have no form for
// the folder's name (Chinese under a Western code page): it then gets the short name, or writes
// in the temporary folder and its file takes the temporary one's place before the rename.
bool WriteFileVia(std::string_view gbkPath,
                  const std::function<bool(const std::string& nativeTempPath)>& write) {
  return ReplaceFile(gbkPath, FileSync::kToDisk, true, [&write](HANDLE, const std::wstring& temp) {
    std::string narrow;
    if (NarrowName(temp, narrow)) return write(narrow);
    std::wstring scratch;
    if (!CreateScratchFile(scratch, narrow)) return false;
    const bool ok =
        write(narrow) && MoveFileExW(scratch.c_str(), temp.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
    if (!ok) DeleteFileW(scratch.c_str());
    return ok;
  });
}

namespace {

ReadFileResult ReadOpened(HANDLE h, std::size_t maxBytes, std::string& out) {
  ReadFileResult result = ReadFileResult::kRead;
  std::string data;
  char buffer[65536];
  while (true) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof(buffer), &n, nullptr)) {
      result = ReadFileResult::kUnreadable;
      break;
    }
    if (n == 0) break;
    data.append(buffer, n);
    if (data.size() > maxBytes) {  // grew while being read
      result = ReadFileResult::kTooLarge;
      break;
    }
  }
  if (result == ReadFileResult::kRead) out = std::move(data);
  return result;
}

HANDLE OpenForReading(std::string_view gbkPath) {
  const std::wstring p = WidePath(gbkPath);
  if (p.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(p.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool ReadFileBytes(std::string_view gbkPath, std::string& out) {
  const HANDLE h = OpenForReading(gbkPath);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ReadOpened(h, static_cast<std::size_t>(-1), out) == ReadFileResult::kRead;
  CloseHandle(h);
  return ok;
}

bool FileExists(std::string_view gbkPath) {
  const std::wstring p = WidePath(gbkPath);
  return !p.empty() && GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(std::string_view gbkPath) {
  const std::wstring p = WidePath(gbkPath);
  if (p.empty()) return false;
  if (DeleteFileW(p.c_str())) {
    TellFileStep(FileStep::kRemoved, BytesFrom(p, CP_UTF8));
    return true;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::vector<FolderEntry> ListFolder(std::string_view gbkFolder) {
  std::vector<FolderEntry> entries;
  std::wstring pattern = WidePath(gbkFolder);
  if (pattern.empty()) return entries;
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const std::int64_t now = ticks(nowTime);
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    FolderEntry entry;
    entry.name = BytesFrom(wide, kGbkCodePage);
    if (WideFrom(entry.name, kGbkCodePage) != wide) continue;  // no GBK form
    const DWORD a = found.dwFileAttributes;
    entry.regularFile =
        !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    const std::int64_t written = ticks(found.ftLastWriteTime);
    entry.secondsSinceWritten = written < now ? (now - written) / 10000000 : 0;
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

ReadFileResult ReadRegularFile(std::string_view gbkPath, std::size_t maxBytes, std::string& out) {
  const HANDLE h = OpenForReading(gbkPath);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder does not open as a file at all.
    const DWORD attributes = GetFileAttributesW(WidePath(gbkPath).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
               ? ReadFileResult::kNotRegular
               : ReadFileResult::kUnreadable;
  }
  ReadFileResult result;
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    result = ReadFileResult::kNotRegular;
  } else if (!GetFileSizeEx(h, &size)) {
    result = ReadFileResult::kUnreadable;
  } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    result = ReadFileResult::kTooLarge;
  } else {
    result = ReadOpened(h, maxBytes, out);
  }
  CloseHandle(h);
  return result;
}

// "C:\..." and "\\server\share\..."; a path that starts with one backslash still depends on the
// current drive.
bool IsAbsolutePath(std::string_view gbkPath) {
  if (gbkPath.size() >= 3 && gbkPath[1] == ':' && (gbkPath[2] == '\\' || gbkPath[2] == '/'))
    return (gbkPath[0] | 0x20) >= 'a' && (gbkPath[0] | 0x20) <= 'z';
  return gbkPath.size() >= 2 && (gbkPath[0] == '\\' || gbkPath[0] == '/') &&
         (gbkPath[1] == '\\' || gbkPath[1] == '/');
}

std::string AbsolutePath(std::string_view gbkPath) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(WidePath(gbkPath), ec);
  if (ec) return std::string(gbkPath);
  return GbkPath(p.lexically_normal());
}

bool IsFolder(std::string_view gbkPath) {
  const std::wstring p = WidePath(gbkPath);
  if (p.empty()) return false;
  const DWORD attributes = GetFileAttributesW(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CanCreateFileIn(std::string_view gbkFolder) {
  static std::atomic<unsigned> counter{0};
  std::wstring folder = WidePath(gbkFolder);
  if (folder.empty()) return false;
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  const std::wstring probe = folder + L".kestrune-write-check-" +
                             std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(counter++);
  const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool SameFile(std::string_view gbkPathA, std::string_view gbkPathB) {
  const std::filesystem::path a = WidePath(gbkPathA), b = WidePath(gbkPathB);
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  std::error_code ea, eb;
  const std::filesystem::path ra =
      std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const std::filesystem::path rb =
      std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  // Windows file names are compared without regard to case.
  return !ea && !eb && CompareStringOrdinal(ra.c_str(), -1, rb.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace kestrune
