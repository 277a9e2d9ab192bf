#include <windows.h>

#include <algorithm>

#include "platform/file_faults.h"
#include "platform/wide_text_windows.h"

// Windows cannot copy a running process, limit a file's size or make a named pipe in a
// folder: those faults are not made here, and the tests that need them say so by failing.
namespace kestrune {
namespace {

std::wstring Wide(const std::string& path) { return WideFrom(path, CP_UTF8); }

}  // namespace

ChildEnd RunInChild(const std::function<void()>&, const std::function<bool()>&) {
  return ChildEnd{};
}

ProcessId StartInChild(const std::function<bool()>&) { return kNoProcess; }

void LimitFileSize(std::uint64_t, bool) {}
void ActAsNobody() {}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = BytesFrom(data.cFileName, CP_UTF8);
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  std::sort(names.begin(), names.end());
  return names;
}

FileKind KindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kFolder;
  return FileKind::kRegular;
}

std::int64_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Only the owner's write bit means anything: it is the read-only attribute.
bool SetPermissions(const std::string& path, unsigned bits) {
  const std::wstring w = Wide(path);
  const DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD updated =
      (bits & 0200) ? attributes & ~FILE_ATTRIBUTE_READONLY : attributes | FILE_ATTRIBUTE_READONLY;
  return SetFileAttributesW(w.c_str(), updated) != 0;
}

unsigned PermissionsOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

bool MakeLink(const std::string& target, const std::string& path) {
  return CreateSymbolicLinkW(Wide(path).c_str(), Wide(target).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

bool MakePipe(const std::string&) { return false; }

bool MakeSparseFile(const std::string& path, std::int64_t size) {
  const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD ignored = 0;
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = size;
  const bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  return CloseHandle(h) && ok;
}

}  // namespace kestrune
