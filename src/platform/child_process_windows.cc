#include <windows.h>

#include <psapi.h>

#include <cstdlib>
#include <cwchar>

#include "platform/child_process.h"
#include "platform/wide_text_windows.h"

namespace kestrune {
namespace {

// One argument as the child's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE OpenOutput(const std::string& file) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::wstring name = file.empty() ? L"NUL" : WideFrom(file, CP_UTF8);
  return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

double Seconds(const FILETIME& t) {
  return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                             t.dwLowDateTime) /
         1e7;
}

// Exit code of a child ended from outside (TerminateProcess), told apart from its own codes.
constexpr UINT kKilledExitCode = 0xC000013A;  // the code of a console program ended by Ctrl-C
// Exit code of a child the file-size quota of file_faults_windows.cc ended (STATUS_DISK_FULL).
constexpr UINT kFileSizeLimitExitCode = 0xC000007F;

// A console event reaches only the processes of one console, and every child has a console of
// its own; so a copy of this program without a console is started with this flag and the
// child's process id, attaches to the child's console and sends the event there.
constexpr wchar_t kStopFlag[] = L"--kestrune-send-stop-to=";

// Runs before main in that copy, and only there; it asks nothing of the rest of the program.
[[maybe_unused]] const bool sentStopEvent = [] {
  const wchar_t* flag = std::wcsstr(GetCommandLineW(), kStopFlag);
  if (!flag) return false;
  const DWORD id = std::wcstoul(flag + std::wcslen(kStopFlag), nullptr, 10);
  // Ctrl-C, not Ctrl-Break: Wine delivers only Ctrl-C, to the whole console; this copy, attached
  // to it for the moment, ignores the event itself.
  const bool sent = AttachConsole(id) && SetConsoleCtrlHandler(nullptr, TRUE) &&
                    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  _exit(sent ? 0 : 1);
}();

}  // namespace

ProcessId SpawnChild(const std::vector<std::string>& args, const std::string& outFile,
                     const std::string& errFile, std::string* failure) {
  if (args.empty()) {
    if (failure) *failure = "no program named";
    return kNoProcess;
  }
  std::wstring commandLine;
  for (const auto& a : args) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += Quoted(WideFrom(a, CP_UTF8));
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
  const DWORD inError = in == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  const HANDLE out = OpenOutput(outFile);
  const DWORD outError = out == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  const HANDLE err = OpenOutput(errFile);
  const DWORD errError = err == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  const auto closeAll = [&] {
    for (HANDLE h : {in, out, err})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  };
  // A child whose output would go nowhere is not started: the test reading that output would
  // only see an empty file.
  if (inError || outError || errError) {
    closeAll();
    if (failure)
      *failure = inError    ? "CreateFileW NUL: error " + std::to_string(inError)
                 : outError ? "CreateFileW " + outFile + ": error " + std::to_string(outError)
                            : "CreateFileW " + errFile + ": error " + std::to_string(errError);
    return kNoProcess;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // A console of its own (hidden), so a stop request can be sent to the child alone.
  const std::wstring program = WideFrom(args[0], CP_UTF8);
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi);
  const DWORD startError = started ? 0 : GetLastError();
  closeAll();
  if (!started) {
    if (failure) *failure = "CreateProcessW: error " + std::to_string(startError);
    return kNoProcess;
  }
  CloseHandle(pi.hThread);
  return reinterpret_cast<ProcessId>(pi.hProcess);
}

// A console program is asked to stop with a console event; Windows has neither terminate nor
// hang-up requests for another process, so those are a Ctrl-C too. Returns once the event is
// sent (the sender is given 30 s).
void SendStopRequest(ProcessId child, StopRequest) {
  const DWORD id = GetProcessId(reinterpret_cast<HANDLE>(child));
  if (id == 0) return;
  const std::wstring program = ThisProgramPath();
  std::wstring commandLine = Quoted(program) + L" " + kStopFlag + std::to_wstring(id);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
    return;
  CloseHandle(pi.hThread);
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
}

void KillChild(ProcessId child) {
  TerminateProcess(reinterpret_cast<HANDLE>(child), kKilledExitCode);
}

ChildEnd WaitForChild(ProcessId child, int timeoutMs) {
  ChildEnd end;
  if (child == kNoProcess) return end;
  const HANDLE h = reinterpret_cast<HANDLE>(child);
  if (WaitForSingleObject(h, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) !=
      WAIT_OBJECT_0)
    return end;
  end.ended = true;
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  end.endedAtFileSizeLimit = code == kFileSizeLimitExitCode;
  end.endedFromOutside = code == kKilledExitCode || end.endedAtFileSizeLimit;
  if (!end.endedFromOutside) end.exitCode = static_cast<int>(code);
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(h, &created, &exited, &kernel, &user)) {
    end.userSeconds = Seconds(user);
    end.systemSeconds = Seconds(kernel);
  }
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(h, &memory, sizeof memory))
    end.peakMegabytes = static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
  CloseHandle(h);
  return end;
}

}  // namespace kestrune
