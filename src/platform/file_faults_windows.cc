#include <windows.h>

#include <psapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/file_faults.h"
#include "platform/wide_text_windows.h"

namespace kestrune {
namespace {

std::wstring Wide(const std::string& path) { return WideFrom(path, CP_UTF8); }

// How a child started for a routine is told what to run: these come first on its command line,
// the routine's arguments after the routine.
constexpr wchar_t kLimitFlag[] = L"--kestrune-child-file-size-limit=";
constexpr wchar_t kKilledFlag[] = L"--kestrune-child-killed-at-limit";
constexpr wchar_t kHeldFlag[] = L"--kestrune-child-held-at-limit=";
constexpr wchar_t kRoutineFlag[] = L"--kestrune-child-routine=";

// The exit code of a process the quota ended inside a write (STATUS_DISK_FULL), and that of
// one ended by a console stop event (STATUS_CONTROL_C_EXIT), as child_process_windows.cc reads
// them.
constexpr UINT kFileSizeLimitExitCode = 0xC000007F;
constexpr UINT kStoppedExitCode = 0xC000013A;

// The quota: every WriteFile of the process that reaches a disk file passes through here.
using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFunction systemWriteFile = nullptr;
std::atomic<std::uint64_t> quotaBytes{0};
std::atomic<bool> quotaKills{false};
std::wstring quotaHoldMarker;  // set before the quota is installed, read only afterwards

BOOL WINAPI WriteFileWithinQuota(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                                 LPOVERLAPPED overlapped) {
  if (size == 0 || GetFileType(file) != FILE_TYPE_DISK)
    return systemWriteFile(file, data, size, written, overlapped);
  std::uint64_t at = 0;
  if (overlapped) {
    at = (static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
  } else {
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(file, zero, &position, FILE_CURRENT))
      return systemWriteFile(file, data, size, written, overlapped);
    at = static_cast<std::uint64_t>(position.QuadPart);
  }
  const std::uint64_t limit = quotaBytes.load();
  if (at + size <= limit) return systemWriteFile(file, data, size, written, overlapped);
  if (quotaKills.load()) TerminateProcess(GetCurrentProcess(), kFileSizeLimitExitCode);
  if (!quotaHoldMarker.empty()) {
    // What fits goes out first, as it would on Linux, so the file is caught part-written.
    DWORD part = 0;
    if (at < limit) systemWriteFile(file, data, static_cast<DWORD>(limit - at), &part, overlapped);
    const HANDLE marker = CreateFileW(quotaHoldMarker.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    for (;;) Sleep(INFINITE);
  }
  // As on a full disk: what still fits is written, the next write fails.
  if (at < limit)
    return systemWriteFile(file, data, static_cast<DWORD>(limit - at), written, overlapped);
  if (written) *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Points the module's imported WriteFile (from kernel32 or kernelbase) at the quota.
void RouteImports(HMODULE module, FARPROC from1, FARPROC from2) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return;
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0 || imports.Size == 0) return;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    for (auto* t = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); t->u1.Function != 0;
         ++t) {
      const auto function = reinterpret_cast<FARPROC>(t->u1.Function);
      if (function != from1 && function != from2) continue;
      DWORD old = 0;
      if (!VirtualProtect(&t->u1.Function, sizeof t->u1.Function, PAGE_READWRITE, &old)) continue;
      t->u1.Function = reinterpret_cast<ULONG_PTR>(&WriteFileWithinQuota);
      VirtualProtect(&t->u1.Function, sizeof t->u1.Function, old, &old);
    }
  }
}

void InstallQuota() {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
  const FARPROC from32 = kernel32 ? GetProcAddress(kernel32, "WriteFile") : nullptr;
  const FARPROC fromBase = kernelbase ? GetProcAddress(kernelbase, "WriteFile") : nullptr;
  // Through the generic function type: the system hands out every entry point as FARPROC.
  systemWriteFile = reinterpret_cast<WriteFileFunction>(
      reinterpret_cast<void (*)()>(fromBase ? fromBase : from32));
  if (!systemWriteFile) return;
  HMODULE modules[512];
  DWORD bytes = 0;
  if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes)) return;
  const DWORD count = std::min<DWORD>(bytes / sizeof(HMODULE), 512);
  for (DWORD i = 0; i < count; ++i) RouteImports(modules[i], from32, fromBase);
}

// A test program's child has no stop handler of its own: a stop request ends it the way the
// system ends a console program, which Wine does with exit code 0 instead. Once the routine
// has returned, its own exit code stands: the process may take a while to wind down.
std::mutex routineEnd;
bool routineReturned = false;

BOOL WINAPI EndOnStopEvent(DWORD) {
  std::lock_guard<std::mutex> lock(routineEnd);
  if (!routineReturned) TerminateProcess(GetCurrentProcess(), kStoppedExitCode);
  return TRUE;
}

std::vector<std::string> ChildArguments(const ChildFaults& faults, const std::string& routine,
                                        const std::vector<std::string>& args) {
  std::vector<std::string> all = {BytesFrom(ThisProgramPath(), CP_UTF8)};
  if (faults.fileSizeLimit > 0)
    all.push_back(BytesFrom(kLimitFlag, CP_UTF8) + std::to_string(faults.fileSizeLimit));
  if (faults.killedAtLimit) all.push_back(BytesFrom(kKilledFlag, CP_UTF8));
  if (!faults.heldAtLimit.empty())
    all.push_back(BytesFrom(kHeldFlag, CP_UTF8) + faults.heldAtLimit);
  all.push_back(BytesFrom(kRoutineFlag, CP_UTF8) + routine);
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

ProcessId StartInChild(const ChildFaults& faults, const std::string& routine,
                       const std::vector<std::string>& args) {
  std::string failure;
  const ProcessId pid = SpawnChildRetrying(ChildArguments(faults, routine, args), "", "", &failure);
  if (pid == kNoProcess)
    std::fprintf(stderr, "child routine %s: %s\n", routine.c_str(), failure.c_str());
  return pid;
}

ChildEnd RunInChild(const ChildFaults& faults, const std::string& routine,
                    const std::vector<std::string>& args) {
  return WaitForChild(StartInChild(faults, routine, args));
}

void RunChildRoutineIfAsked() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return;
  ChildFaults faults;
  std::string routine;
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const std::wstring arg = argv[i];
    if (!routine.empty()) {
      args.push_back(BytesFrom(arg, CP_UTF8));
    } else if (StartsWith(arg, kLimitFlag)) {
      faults.fileSizeLimit = std::wcstoull(arg.c_str() + wcslen(kLimitFlag), nullptr, 10);
    } else if (arg == kKilledFlag) {
      faults.killedAtLimit = true;
    } else if (StartsWith(arg, kHeldFlag)) {
      faults.heldAtLimit = BytesFrom(arg.substr(wcslen(kHeldFlag)), CP_UTF8);
    } else if (StartsWith(arg, kRoutineFlag)) {
      routine = BytesFrom(arg.substr(wcslen(kRoutineFlag)), CP_UTF8);
    }
  }
  LocalFree(argv);
  if (routine.empty()) return;
  SetConsoleCtrlHandler(EndOnStopEvent, TRUE);
  if (faults.fileSizeLimit > 0)
    LimitFileSize(faults.fileSizeLimit, faults.killedAtLimit, faults.heldAtLimit);
  const auto found = ChildRoutines().find(routine);
  bool ok = false;
  if (found == ChildRoutines().end()) {
    std::fprintf(stderr, "no child routine %s\n", routine.c_str());
  } else {
    ok = found->second(args);
  }
  {
    std::lock_guard<std::mutex> lock(routineEnd);
    routineReturned = true;
  }
  std::fflush(nullptr);
  _exit(ok ? 0 : 1);
}

ChildEnd RunInChild(const std::function<void()>&, const std::function<bool()>&) {
  return ChildEnd{};
}

void LimitFileSize(std::uint64_t bytes, bool killed, const std::string& held) {
  quotaBytes = bytes;
  quotaKills = killed;
  quotaHoldMarker = Wide(held);
  InstallQuota();
}

// Deny creating files and folders in it to everyone; the owner may still change the rights
// back, which RemoveUnwritableFolder does.
std::string MakeUnwritableFolder(const std::string& parent) {
  if (RunsUnderWine()) return "Z:\\sys\\kernel";
  const std::string folder = parent + "\\unwritable";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x6;;;WD)(A;OICI;FA;;;WD)",
                                                            SDDL_REVISION_1, &descriptor, nullptr))
    return "";
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool made = CreateDirectoryW(Wide(folder).c_str(), &attributes) != 0;
  LocalFree(descriptor);
  return made ? folder : "";
}

void RemoveUnwritableFolder(const std::string& folder) {
  if (RunsUnderWine() || folder.empty()) return;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                           &descriptor, nullptr)) {
    SetFileSecurityW(Wide(folder).c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
  }
  RemoveDirectoryW(Wide(folder).c_str());
}

void ActAsNobody() {}

bool RefuseFileStatus() { return false; }

bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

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

namespace {

constexpr char kPipePrefix[] = "\\\\.\\pipe\\";

bool IsCharacterDevice(const std::string& path) {
  const HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(h) == FILE_TYPE_CHAR;
  CloseHandle(h);
  return device;
}

}  // namespace

// Pipes are named by their path alone: looking one up would take up one of its instances.
FileKind KindOf(const std::string& path) {
  if (path.rfind(kPipePrefix, 0) == 0) return FileKind::kPipe;
  if (IsCharacterDevice(path)) return FileKind::kDevice;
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

// Wine's CreateSymbolicLinkW says yes and makes nothing, so the link is looked for.
bool MakeLink(const std::string& target, const std::string& path) {
  return CreateSymbolicLinkW(Wide(path).c_str(), Wide(target).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
         KindOf(path) == FileKind::kLink;
}

bool MakePipe(const std::string&) { return false; }

// A few server ends wait for readers, one for each open of the pipe a test makes; they stay
// open until the process ends.
std::string MakeNamedPipe(const std::string&, const std::string& name) {
  static std::atomic<int> made{0};
  std::string path = kPipePrefix + std::string("kestrune-") +
                     std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++) + "-" +
                     name;
  for (int i = 0; i < 4; ++i) {
    const HANDLE h =
        CreateNamedPipeW(Wide(path).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
  }
  return path;
}

// Windows has no device that reads without end: NUL, which reads as empty, is the device.
std::string EndlessDevice() { return "NUL"; }
std::string NullDevice() { return "NUL"; }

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
