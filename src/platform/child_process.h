// Programs of ours run as child processes, so the tests and the benchmarks can watch their
// output files, ask them to stop from outside and read their exit codes as a shell would.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kestrune {

// How the text output of a console program of ours ends its lines: standard output and error
// are text streams, which end lines with CR LF on Windows.
#ifdef _WIN32
inline constexpr char kTextLineEnd[] = "\r\n";
#else
inline constexpr char kTextLineEnd[] = "\n";
#endif

using ProcessId = std::intptr_t;
inline constexpr ProcessId kNoProcess = -1;

// Starts args[0] with args and this process's environment. Standard input is empty; standard
// output and error go to the files, created or emptied ("" = discarded). kNoProcess on failure,
// and then, when failure is given, why: the call that failed and the system's error code.
ProcessId SpawnChild(const std::vector<std::string>& args, const std::string& outFile = "",
                     const std::string& errFile = "", std::string* failure = nullptr);

// SpawnChild tried up to attempts times, a little longer apart each time (0.1 s, 0.2 s, ...): on
// a loaded machine Windows (and Wine) can refuse a start for a moment. On failure, failure gets
// the reason of every try.
inline ProcessId SpawnChildRetrying(const std::vector<std::string>& args,
                                    const std::string& outFile, const std::string& errFile,
                                    std::string* failure = nullptr, int attempts = 6) {
  std::string reasons;
  auto pause = std::chrono::milliseconds(100);
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::string why;
    const ProcessId pid = SpawnChild(args, outFile, errFile, &why);
    if (pid != kNoProcess) return pid;
    reasons +=
        (reasons.empty() ? "" : "; ") + std::string("try ") + std::to_string(attempt) + ": " + why;
    if (attempt < attempts) {
      std::this_thread::sleep_for(pause);
      pause *= 2;
    }
  }
  if (failure)
    *failure = "cannot start " + (args.empty() ? std::string() : args[0]) + " (" + reasons + ")";
  return kNoProcess;
}

// The ways a console program is asked from outside to stop: interrupt (Ctrl-C), terminate,
// and hang-up (its terminal went away).
enum class StopRequest { kInterrupt, kTerminate, kHangUp };
inline constexpr StopRequest kStopRequests[] = {StopRequest::kInterrupt, StopRequest::kTerminate,
                                                StopRequest::kHangUp};
void SendStopRequest(ProcessId child, StopRequest request);
// Ends the child at once, giving it no chance to wind down.
void KillChild(ProcessId child);

struct ChildEnd {
  bool ended = false;                         // false: still running when the wait gave up
  bool endedFromOutside = false;              // ended by a stop request or a kill, not by exiting
  bool endedAtFileSizeLimit = false;          // ended by the limit of LimitFileSize (file_faults.h)
  int exitCode = -1;                          // when it exited
  double userSeconds = 0, systemSeconds = 0;  // processor time it used
  double peakMegabytes = 0;                   // its largest resident memory
};
// Waits for the child to end, up to timeoutMs (negative: without bound; 0: just looks). Once
// ended it is gone: the next wait for it finds nothing.
ChildEnd WaitForChild(ProcessId child, int timeoutMs = -1);

}  // namespace kestrune
