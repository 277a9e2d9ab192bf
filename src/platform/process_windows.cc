#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/wide_text_windows.h"

namespace kestrune {
namespace {

std::wstring ExecutableFolder(std::string_view executablePath) {
  std::wstring exe = ThisProgramPath();
  if (exe.empty()) exe = WideFrom(executablePath, CP_ACP);
  const std::size_t slash = exe.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : exe.substr(0, slash);
}

}  // namespace

// An installed program lives in a folder the user cannot write (Program Files): its files
// then go to the user's own folder.
std::string WritableProgramFolder(std::string_view executablePath) {
  const std::string folder = BytesFrom(ExecutableFolder(executablePath), kGbkCodePage);
  return CanCreateFileIn(folder) ? folder : "";
}

// The C runtime's argv holds the system code page's bytes, which lose every character that page
// has no form for: the wide command line is split again the same way.
std::vector<std::string> ProgramArguments(int argc, char** argv, std::vector<bool>* lost) {
  std::vector<std::string> args;
  if (lost) lost->clear();
  const auto add = [&](const std::wstring& wide) {
    args.push_back(BytesFrom(wide, kGbkCodePage));
    if (lost) lost->push_back(WideFrom(args.back(), kGbkCodePage) != wide);
  };
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) add(wide[i]);
    LocalFree(wide);
    return args;
  }
  for (int i = 1; i < argc; ++i) add(WideFrom(argv[i], CP_ACP));
  return args;
}

std::string UserDataFolder() {
  std::wstring base(32768, L'\0');
  DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), static_cast<DWORD>(base.size()));
  if (n == 0 || n >= base.size()) {
    n = GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    if (n > 0 && base[n - 1] == L'\\') --n;
  }
  base.resize(n);
  return BytesFrom(base + L"\\Kestrune", kGbkCodePage);
}

std::string UserDocumentsFolder() {
  std::wstring path(MAX_PATH + 1, L'\0');
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path.data()) != S_OK)
    return "";
  path.resize(wcslen(path.c_str()));
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return BytesFrom(path, kGbkCodePage);
}

// The process mask binds every thread, the present ones and those still to come.
bool PinProcessToFirstProcessor() { return SetProcessAffinityMask(GetCurrentProcess(), 1) != 0; }

void TrimMemory() {
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

}  // namespace kestrune
