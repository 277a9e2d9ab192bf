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
#include <vector>

#include "engine/collection_run.h"
#include "engine/run_journal.h"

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
  // JournalStart::kResume and the journal at the path belongs to another list or settings.
  kOtherRunsJournal,
  kJournalUnusable,    // the journal beside the package cannot be made
  kJournalNotJournal,  // a file at the journal's name is no journal: left as it is
  kJournalLocked,      // another run holds the journal: the same package is being collected
  kStarted,
};

// Checks the save path (CheckSavePath) and the row limit, removes rows without an id and then
// rows whose id an earlier row has, logs the counts, creates the picture folder and starts the
// workers on a fresh record stored in current; the pause button shows "暂停" again. The CSV is
// written to setup.savePath as it was here, beside the picture folder.
StartRunResult StartRun(std::shared_ptr<CollectionRun>& current, RunSetup setup);

// The rows a run of items works on: rows without an id left out, then rows whose id an earlier
// row has. The list itself is not changed.
std::vector<ItemRow> RunWorkRows(ItemList& items);

// Takes the journal for a run of setup over rows (RunWorkRows of its list), before anything else
// happens: the refusals StartRun would give for it, or kStarted with the journal taken.
StartRunResult AcquireRunJournal(const RunSetup& setup, const std::vector<ItemRow>& rows,
                                 std::shared_ptr<RunJournal>& journal);

// What identifies a run of setup's settings over rows, for its journal.
JournalIdentity RunIdentity(std::vector<ItemRow> rows, const RunSettings& settings,
                            const std::string& tmallHost);

// "暂停": holds every worker at its next request, download, file write or log line and sets the
// caption "继续"; "继续" lets them go on and sets "暂停".
void PauseOrResume(CollectionRun& run);

// Ends the workers: a request under way is abandoned, nothing more is logged or written, no CSV;
// the journal stays, so a run of the same list can go on from it.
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
