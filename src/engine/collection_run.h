// The state of one collection run. Each run gets a fresh record (owned by shared_ptr), so the
// threads of an old run never meet a new one. The workers are detached threads that hold the
// record; the window's thread only sets flags on it and never waits for a worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/failure_reason.h"
#include "engine/package_manifest.h"
#include "engine/ports.h"
#include "engine/run_rate.h"
#include "engine/run_settings.h"
#include "engine/save_location.h"
#include "http/deploy_defaults.h"
#include "openplatform/credentials.h"

namespace kestrune {

// A fetch or download: address in, body out ("" on failure); stop polled while it runs.
using FetchFunction =
    std::function<std::string(std::string_view address, const std::function<bool()>& stop)>;

// A picture download's outcome: the bytes, or none and why (a GBK text for the log; "" when
// stopped). Made from a plain byte string too, so a download that gives no reason fits.
struct DownloadResult {
  DownloadResult() = default;
  DownloadResult(std::string b) : bytes(std::move(b)) {}  // NOLINT: implicit on purpose
  DownloadResult(std::string b, std::string why) : bytes(std::move(b)), failure(std::move(why)) {}
  std::string bytes;
  std::string failure;
};

using DownloadFunction =
    std::function<DownloadResult(std::string_view address, const std::function<bool()>& stop)>;

class RunJournal;

// What becomes of a journal at the package path when a run starts.
enum class JournalStart {
  kNew,     // any journal there is replaced: every item is collected
  kResume,  // a journal of the same list and settings is gone on from; another's is refused
  // No journal: the finished items are held in memory until the package is written (for
  // measuring what the journal costs).
  kOff,
  // The failed items of the journal's run are collected again; its succeeded items are taken
  // from it without a request (also when that run had finished and kept it for this).
  kRetryFailed,
};

// What a run needs from its surroundings. Ports are called from the worker threads.
struct RunSetup {
  std::shared_ptr<ItemList> items;
  std::shared_ptr<OperationLog> log;
  // The settings the whole run goes by, taken when it was started.
  RunSettings settings;
  std::shared_ptr<RunView> view;
  CredentialPool credentialPool;
  // The save-path box as it read at the click. The picture folder and the CSV both come from
  // it, so a box changed during the run cannot split a package across two places.
  std::string savePath;
  // The deployment values the run goes by (gateway_url, tmall_host and the two time-outs).
  std::string gatewayUrl = kDefaultGatewayUrl;
  std::string tmallHost = kDefaultTmallHost;
  int fetchTimeoutSeconds = kDefaultFetchTimeoutSeconds;
  int downloadTimeoutSeconds = kDefaultDownloadTimeoutSeconds;
  // The journal beside the package (JournalPath of savePath).
  JournalStart journal = JournalStart::kNew;
  // The journal already taken for this run (RunJournal::Acquire, with journal's start and the
  // run's work rows), so its refusals came before anything was asked; none: StartRun takes it.
  std::shared_ptr<RunJournal> acquiredJournal;
  // False: the journal's entries are left to the system's cache instead of being pushed to the
  // disk every second (for measuring what the pushing costs).
  bool journalToDisk = true;
  // The journal stays once the package is written (one package of several: running the batch
  // again makes its package from the journal without a request).
  bool keepJournal = false;
  // A run in which no item succeeded still writes its failed list (one batch of several, whose
  // items must be found again); otherwise such a run leaves the files at the path as they were.
  bool failedListWithoutPackage = false;
  // The earlier package the items are compared with (only read): an item it holds unchanged
  // gives no row and downloads no picture, a changed one takes the pictures it has from its
  // folder; none compares nothing.
  std::shared_ptr<const EarlierPackage> earlier;
  // With the real transport (the three members below left empty), the five workers take turns
  // on one thread over one transfer loop; false gives each a thread of its own (for measuring).
  bool workersOnOneThread = true;
  // Empty members mean the real transport: FetchPage, PlainDownload, ItemGetUrl, each with the
  // values above.
  FetchFunction fetchPage;  // the gateway request: follows no redirect
  // Filled by the run when fetchPage is empty: the real gateway request, which also says why it
  // brought no body (the page fetch's failure text).
  std::function<std::string(std::string_view address, const std::function<bool()>& stop,
                            std::string* failure)>
      fetchWithFailure;
  DownloadFunction download;
  std::function<std::string(std::string_view itemId, const CredentialPair& pair)> itemGetUrl;
};

// An item of the run that gave no row, with its list row as read when it was claimed.
struct FailedItem {
  int itemNumber = 0;
  ItemRow row;
  FailureReason failure;  // why it gave no row

  bool operator==(const FailedItem&) const = default;
};

// What a front end may know of a run, all read at one moment.
struct RunSnapshot {
  bool active = false;   // some worker has not yet ended
  bool stopped = false;  // "停止" was pressed
  bool held = false;     // paused: workers wait at their next checkpoint
  int workersHeld = 0;   // workers waiting at a checkpoint while held
  bool ended = false;    // the end step has run
  int total = 0;         // N: rows in the list when the run started
  int finished = 0;      // items whose work has ended, for a progress display
  int succeeded = 0;
  int failed = 0;       // set by the end step
  int failedSoFar = 0;  // items that have given no row so far (failed once ended)
  // Main and property pictures written so far (the failed ones are picturesFailed).
  int picturesSaved = 0;
  // Items a minute over the last half minute of this run (journaled items not counted), and
  // the seconds until the rest are done at that rate; negative while not known.
  double perMinute = -1;
  long long secondsLeft = -1;
  bool packageWritten = false;  // the CSV was written by the end step
  std::string packagePath;
  // Main, property and description pictures that the package lacks or points at remotely
  // because every download of them failed; a run with failed pictures is not a clean one.
  int picturesFailed = 0;
  // Items that a journal of an earlier, unfinished run of the same list already held: not
  // fetched again (counted in finished, succeeded and failed).
  int resumed = 0;
  std::string journalPath;
  // No item succeeded: the end step wrote no package, and an older file at the path, if any,
  // is as it was (olderPackageKept).
  bool nothingCollected = false;
  bool olderPackageKept = false;
  // The package's write failed and its text is kept for WritePackageAgain.
  bool packageKept = false;
  // NAME.failed.txt beside the written package ("" when nothing failed or nothing was written);
  // failedListWritten is false when that list could not be written or a stale one removed.
  std::string failedListPath;
  bool failedListWritten = true;
  // Compared with an earlier package (RunSetup::earlier): how the items stood against it, set by
  // the end step. A run in which nothing was new or changed writes no package (noChange).
  bool compared = false;
  int added = 0;
  int changed = 0;
  int unchanged = 0;
  int gone = 0;  // items the earlier package holds and the list does not
  bool noChange = false;
  // NAME.changes.txt and NAME.gone.txt ("" when there is none); changesWritten, goneWritten
  // false when that one could not be written. manifestWritten: NAME.manifest beside the written
  // package.
  std::string changesPath;
  std::string gonePath;
  bool changesWritten = true;
  bool goneWritten = true;
  bool manifestWritten = true;
};

// A run's record. Only the run controller's workers and its end step write the counters; the
// front ends read them through Snapshot and FailedItems.
class CollectionRun {
 public:
  RunSnapshot Snapshot() const;
  // The items that gave no row, in item-number order.
  std::vector<FailedItem> FailedItems() const;
  bool StopRequested() const { return stopRequested_.load(); }
  // The setup as StartRun stored it; empty ports for a record no run has used.
  const RunSetup& Setup() const { return setup_; }

 private:
  friend class RunControl;  // the run controller's workers, end step and buttons

  mutable std::mutex mutex_;         // guards every field below that is not atomic
  std::condition_variable changed_;  // held/stop changes, workers leaving
  int itemTotal_ = 0;                // N: rows in the list when the run started
  int nextItemNumber_ = 0;           // last item number claimed (claim: ++, then read)
  int finishedWorkers_ = 0;          // workers that have left their item loop normally
  int successCount_ = 0;
  int failureCount_ = 0;
  std::vector<FailedItem> failedItems_;  // items that gave no row, in item-number order
  std::atomic<int> itemsFinished_{0};    // items whose work has ended, for a progress display
  std::atomic<int> picturesFailed_{0};   // pictures given up on, see RunSnapshot
  std::atomic<int> picturesSaved_{0};
  RateMeter rate_;  // items finished by this run's workers

  bool held_ = false;    // paused: workers wait at their next checkpoint
  int workersHeld_ = 0;  // of them, those waiting now
  std::atomic<bool> stopRequested_{false};
  bool pauseCaptionResume_ = false;  // the pause button shows "继续" (window thread only)
  int runningWorkers_ = 0;           // threads not yet ended
  bool finished_ = false;            // the end step has run
  bool packageWritten_ = false;      // the CSV was written by the end step
  std::string packagePath_;
  bool nothingCollected_ = false;
  bool olderPackageKept_ = false;
  bool packageKept_ = false;  // the write failed: the journal is kept to write it again
  std::string failedListPath_;
  bool failedListWritten_ = true;
  bool compared_ = false;
  int addedItems_ = 0, changedItems_ = 0, unchangedItems_ = 0, goneItems_ = 0;
  bool noChange_ = false;
  std::string changesPath_, gonePath_;
  bool changesWritten_ = true, goneWritten_ = true;
  bool manifestWritten_ = true;
  // The rows as they were when the run started: edits of the list during the run change the
  // list only, never which item a number names.
  std::vector<ItemRow> workRows_;
  // Items already finished by an earlier run of the journal (by item number - 1).
  std::vector<char> journaled_;
  int resumed_ = 0;
  int resumedSucceeded_ = 0;  // of them, those that gave a row
  std::shared_ptr<RunJournal> journal_;

  RunSetup setup_;
  SaveLocation location_;  // the picture folder's place, fixed when the run starts
};

}  // namespace kestrune
