// Runs a program of ours as a child process, so a test can watch its output files, send it
// signals and read its exit code as a shell would.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrune {

// Starts args[0] with args; stdout and stderr go to the files ("" = /dev/null). -1 on failure.
inline pid_t SpawnChild(const std::vector<std::string>& args, const std::string& outFile = "",
                        const std::string& errFile = "") {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   flags, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                   flags, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the child; its exit code, or -1 when a signal ended it.
inline int ChildExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (up to about 10 s) until readFile gives a text containing marker; false if it never
// does. readFile: (text&) -> bool, so callers pick their own file helper.
template <typename ReadFile>
bool WaitForOutput(ReadFile readFile, const std::string& marker) {
  std::string seen;
  for (int i = 0; i < 200; ++i) {
    if (readFile(seen) && seen.find(marker) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace kestrune
