/*
 * Starts programs with posix_spawn, signals them by process id and collects them with wait4. The
 * id from SpawnChild ties the calls together: an ended child normally keeps its id until
 * WaitForChild collects it, so a signal sent before then cannot reach a stranger. Once
 * WaitForChild reports the end, the system may reuse the id, and it must not be signalled again.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/child_process.h"

extern char** environ;

namespace kestrune {

ProcessId SpawnChild(const std::vector<std::string>& args, const std::string& outFile,
                     const std::string& errFile, std::string* failure) {
  if (args.empty()) {
    if (failure) *failure = "no program named";
    return kNoProcess;
  }
  // Borrows the strings of args, which outlive the call; the closing null marks the list's end.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   flags, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                   flags, 0644);
  pid_t pid = -1;
  // posix_spawn returns its error instead of setting errno. It takes args[0] as a path and does
  // not search PATH.
  if (const int error = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
      error != 0) {
    pid = -1;
    if (failure)
      *failure = "posix_spawn: errno " + std::to_string(error) + " (" +
                 std::generic_category().message(error) + ")";
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid < 0 ? kNoProcess : pid;
}

void SendStopRequest(ProcessId child, StopRequest request) {
  const int signal = request == StopRequest::kInterrupt   ? SIGINT
                     : request == StopRequest::kTerminate ? SIGTERM
                                                          : SIGHUP;
  kill(static_cast<pid_t>(child), signal);
}

void KillChild(ProcessId child) { kill(static_cast<pid_t>(child), SIGKILL); }

ChildEnd WaitForChild(ProcessId child, int timeoutMs) {
  ChildEnd end;
  if (child == kNoProcess) return end;
  const pid_t pid = static_cast<pid_t>(child);
  // Already past for a negative timeout, but never looked at then, as wait4 blocks.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  struct rusage usage {};
  while (true) {
    const pid_t got = wait4(pid, &status, timeoutMs < 0 ? 0 : WNOHANG, &usage);
    if (got == pid) break;
    // With 25 ms, it looks at about 0, 10, 20 and 30 ms, then gives up. A negative result, such as
    // for a child already collected, also leaves ended false.
    if (got < 0 || timeoutMs == 0 || std::chrono::steady_clock::now() > deadline) return end;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  end.ended = true;
  end.endedFromOutside = WIFSIGNALED(status);
  end.endedAtFileSizeLimit = WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
  // After a signal there is no exit code, so it stays -1.
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  end.userSeconds = seconds(usage.ru_utime);
  end.systemSeconds = seconds(usage.ru_stime);
  // Linux counts ru_maxrss in kilobytes: 51200 becomes 50.
  end.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return end;
}

}  // namespace kestrune
