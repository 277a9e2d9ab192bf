// Runs a program of ours as a child process, so a test can watch its output files, send it
// stop requests and read its exit code as a shell would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "condition_wait.h"
#include "platform/child_process.h"

namespace kestrune {

// Starts a program of ours as SpawnChild does. A start the system refuses for the moment (Wine
// on a loaded machine) is tried again a few times; when every try fails, the test fails here
// with the reasons (the failed call and the system's error code of each try).
inline ProcessId StartChild(const std::vector<std::string>& args, const std::string& outFile = "",
                            const std::string& errFile = "") {
  std::string failure;
  const ProcessId pid = SpawnChildRetrying(args, outFile, errFile, &failure);
  if (pid == kNoProcess) ADD_FAILURE() << failure;
  return pid;
}

// Waits for the child, for up to two minutes; its exit code, or -1 when it was ended from
// outside or had to be ended because it did not end by itself in that time.
inline int ChildExitCode(ProcessId pid) {
  ChildEnd end = WaitForChild(pid, 120000);
  if (!end.ended) {
    KillChild(pid);
    WaitForChild(pid, 10000);
    return -1;
  }
  return !end.endedFromOutside ? end.exitCode : -1;
}

// Waits until readFile gives a text containing marker: the child's output is the event, looked
// at as the condition waits do. False if it never shows within two minutes, a bound only a fault
// reaches. readFile: (text&) -> bool, so callers pick their own file helper.
template <typename ReadFile>
bool WaitForOutput(ReadFile readFile, const std::string& marker) {
  std::string seen;
  return WaitForCondition([&] { return readFile(seen) && seen.find(marker) != std::string::npos; },
                          std::chrono::minutes(2));
}

}  // namespace kestrune
