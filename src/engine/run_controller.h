// The collection run: StartRun, PauseOrResume and StopRun run on the window's thread and only set
// flags; five detached worker threads claim items, fetch them through the open platform, save
// their pictures and append their rows; the last one to finish writes the CSV.
//
//   std::shared_ptr<CollectionRun> run;            // the front end keeps the current run
//   StartRunResult r = StartRun(run, setup);       // a fresh run record each time
//   PauseOrResume(*run); StopRun(*run);            // never block on a worker
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/collection_run.h"

namespace kestrune {

inline constexpr int kWorkerCount = 5;
inline constexpr int kMaxRunRows = 1000;

enum class StartRunResult {
  kEmptyList,   // nothing happens
  kNoSavePath,  // "请检查保存的文件名是否正确！"
  // The path is relative, does not end with ".csv", names a folder, or its folder is missing
  // or takes no new file (CheckSavePath): refused before any item is fetched.
  kSavePathUnusable,
  kTooManyRows,  // "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"
  kStarted,
};

// Checks the save path (CheckSavePath) and the row limit, removes rows without an id and then
// rows whose id an earlier row has, logs the counts, creates the picture folder and starts the
// workers on a fresh record stored in current; the pause button shows "暂停" again. The CSV is
// written to setup.savePath as it was here, beside the picture folder.
StartRunResult StartRun(std::shared_ptr<CollectionRun>& current, RunSetup setup);

// "暂停": holds every worker at its next request, download, file write or log line and sets the
// caption "继续"; "继续" lets them go on and sets "暂停".
void PauseOrResume(CollectionRun& run);

// Ends the workers: a request under way is abandoned, nothing more is logged or written, no CSV.
void StopRun(CollectionRun& run);

// After a failed write (RunSnapshot::packageKept): writes the kept package to path instead,
// and its failed list beside it. On success the run counts as written there and forgets the
// text; false (text kept) when path cannot be written either. Blocks for the write.
bool WritePackageAgain(CollectionRun& run, const std::string& path);

// Forgets a kept package's text (the user gave it up).
void DiscardKeptPackage(CollectionRun& run);

// For threads other than the window's (console, tests): waits until every worker of the run has
// ended; false on time-out.
bool WaitForRunEnd(CollectionRun& run, std::chrono::milliseconds timeout);

}  // namespace kestrune
