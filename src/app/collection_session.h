// One collection from start to finish, the same for the desktop program, the console program and
// the end-to-end tests: the settings and the save path checked, the credentials had, the run's
// five workers started over the list, and what the run left behind (package, failed list,
// counts) reported once through a small observer. No front end assembles a run itself.
//
//   SessionRequest request;                       // rows, save path, settings, deployment
//   std::shared_ptr<CollectionSession> current;   // the front end's current session
//   SessionStartResult r = CollectionSession::Start(std::move(request), observer, current);
//   session->Stop(); session->Wait(timeout);      // any thread; Stop never blocks
//   SessionOutcome outcome = session->Outcome();  // once ended
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/deploy_settings.h"
#include "app/settings_file.h"
#include "engine/collection_run.h"
#include "engine/ports.h"
#include "engine/run_controller.h"
#include "engine/run_journal.h"
#include "engine/save_location.h"
#include "openplatform/credentials.h"

namespace kestrune {

// Why a session did not start. Nothing was requested and nothing written for any of them.
enum class SessionRefusal {
  kNone,
  kEmptyList,    // the list has no row: the desktop program does nothing
  kSettings,     // SessionStartResult::settingsProblem names the setting
  kNoSavePath,   // "请检查保存的文件名是否正确！"
  kSavePath,     // SessionStartResult::savePathProblem says why
  kOwnFile,      // the package would replace the list file or a settings file
  kTooManyRows,  // more than kMaxRunRows items (repeated ids and rows without one not counted)
  // JournalStart::kResume and the journal beside the package is another list's or was made
  // with other settings: it is left as it is (SessionStartResult::journalPath).
  kOtherRunsJournal,
  kJournalUnusable,  // the journal beside the package cannot be made (a folder, a link, a pipe,
                     // no permission)
  kNotJournal,       // a file at the journal's name is no journal: left as it is
  kPackageInUse,     // another run (another program, or this one) is collecting this package
  kNoVendor,         // no credentials given and vendor_base_url not set
  kNoCredentials,    // the credential list could not be had
  kStopped,          // a stop came while the credentials were loading
  // SessionRequest::since: the earlier package has no manifest, a damaged one, one made with
  // other settings that shape records (SessionStartResult::sinceSetting names the first), or
  // it is the package this run would write. Nothing was changed.
  kSinceNoManifest,
  kSinceDamaged,
  kSinceOtherSettings,
  kSinceIsPackage,
};

struct SessionStartResult {
  SessionRefusal refusal = SessionRefusal::kNone;
  SettingsProblem settingsProblem = SettingsProblem::kNone;
  SavePathProblem savePathProblem = SavePathProblem::kNone;
  // kOtherRunsJournal, kJournalUnusable, kNotJournal, kPackageInUse: the journal's path (GBK)
  std::string journalPath;
  // kSince...: the earlier package's manifest (GBK) and, for kSinceOtherSettings, the setting's
  // name (UTF-8).
  std::string manifestPath;
  std::string sinceSetting;
  bool started() const { return refusal == SessionRefusal::kNone; }
};

struct SessionRequest {
  // The work list. A run removes rows without an id and repeated ids from it and then works on
  // a copy of the rest, so later edits of the list change the list only.
  std::shared_ptr<ItemList> items;
  std::string savePath;     // GBK, absolute; the picture folder sits beside it
  SettingsRecord settings;  // the settings page as it stands, or options.ini as loaded
  DeploySettings deploy;    // the run directory's kestrune.ini
  // The pool to use; none: loaded from deploy.vendorBaseUrl before the run starts (blocking,
  // bounded by the fetch time-out, ended early by stopRequested).
  std::optional<CredentialPool> credentials;
  std::function<bool()> stopRequested;
  // Files the package must never replace (the list file, the settings files; "" ignored).
  std::vector<std::string> ownFiles;
  // What becomes of a journal beside the package (see JournalStart): by default a journal of
  // the same list and settings is gone on from, and another's refused.
  JournalStart journal = JournalStart::kResume;
  // The journal stays once the package is written (RunSetup::keepJournal).
  bool keepJournal = false;
  // RunSetup::journalToDisk and RunSetup::failedListWithoutPackage.
  bool journalToDisk = true;
  bool failedListWithoutPackage = false;
  // RunSetup::workersOnOneThread.
  bool workersOnOneThread = true;
  // An earlier package (GBK path of its CSV) to compare with: only its new and changed items
  // are written, with NAME.changes.txt and NAME.gone.txt beside; "" compares nothing.
  std::string since;
  // Empty: the real transport (see RunSetup); set by tests that stand in for the network.
  FetchFunction fetchPage;
  DownloadFunction download;
  std::function<std::string(std::string_view itemId, const CredentialPair& pair)> itemGetUrl;
};

// How a session ended.
enum class SessionEnd {
  kRunning,           // not yet
  kStopped,           // "停止" or a stop signal before the package was written: no package
  kNothingCollected,  // no item succeeded: no package, an older one at the path kept
  kWriteFailed,       // the package could not be written; its text is kept (WritePackageAgain)
  kWritten,           // the package is on disk
  // Compared with an earlier package and no item was new or changed: no package was written
  // (the gone list and the failed list may be).
  kNoChange,
};

// What a finished run left behind. Paths are GBK.
struct SessionOutcome {
  SessionEnd end = SessionEnd::kRunning;
  int total = 0;
  int succeeded = 0;
  int failed = 0;
  int picturesFailed = 0;
  std::vector<FailedItem> failedItems;  // in item-number order
  std::string packagePath;              // where the package is (or was to be) written
  bool olderPackageKept = false;        // kNothingCollected: a file at the path was left alone
  // NAME.failed.txt beside the package ("" when nothing failed or no package was written);
  // failedListWritten is false when it could not be written (or a stale one removed).
  std::string failedListPath;
  bool failedListWritten = true;
  // Compared with an earlier package (SessionRequest::since): the counts and the companion
  // files ("" when there is none).
  bool compared = false;
  int added = 0;
  int changed = 0;
  int unchanged = 0;
  int gone = 0;
  std::string changesPath;
  std::string gonePath;
  bool changesWritten = true;  // of them, which could not be written
  bool goneWritten = true;
  bool manifestWritten = true;
};

// The lines by which every front end reports a run whose end step has run (UTF-8, without line
// ends): the counts, then, once the package is written, where it and the failed list are, then
// one line per reason the items failed for ("失败 N 个： REASON", the most frequent first).
// Empty while running and for a stopped run.
std::vector<std::string> OutcomeLines(const SessionOutcome& outcome);

// One summary of a list collected in batches (each batch's outcome, in order): the counts of
// them all, each batch's package ("第 k 批数据包： PATH") and failed list, then the reasons.
// numbers: each batch's k (none: 1, 2, ... in order).
std::vector<std::string> BatchOutcomeLines(const std::vector<SessionOutcome>& batches,
                                           const std::vector<int>& numbers = {});

// What both front ends say when a comparison with an earlier package is refused (UTF-8, the
// path at its end); "" for any other refusal.
std::string SinceRefusalText(const SessionStartResult& result, const std::string& savePath);

// The earlier package a comparison of rows would be made with, proposed: of the packages with a
// manifest in savePath's folder (savePath itself left out), the one written last that holds an
// item of rows (the last package of the same list or shop). "" when there is none.
std::string ProposeEarlierPackage(const std::string& savePath, const std::vector<ItemRow>& rows);

// The failed items' short reasons (GBK) with how many failed for each: the most frequent
// first, equal counts in the order their first item came.
std::vector<std::pair<std::string, int>> FailureGroups(const std::vector<FailedItem>& items);

// Where a run stands, in one line both front ends show (UTF-8): "宝贝 172/1000  成功 160  失败
// 12  每分钟 35 个  剩余约 23 分  图片 800 张  图片失败 3 张"; the rate and the time left only
// once known; batch > 0 puts "第 k 批 / 共 n 批" first.
std::string ProgressText(const RunSnapshot& now, int batch = 0, int batches = 0);
// A number of seconds as the progress line gives it: "40 秒", "23 分", "1 小时 5 分".
std::string DurationText(long long seconds);

// What a session tells its front end. Every call may come from any thread (mostly a worker's);
// the desktop program passes them on to its window's thread.
class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  // One finished log line (GBK: date-time text, message, CR LF).
  virtual void LogLine(const std::string& line) = 0;
  // Whether "生成数据包" or "暂停"/"停止" are the buttons to offer.
  virtual void Running(bool running) { (void)running; }
  // The pause button's caption, "暂停" or "继续" (GBK).
  virtual void PauseCaption(const std::string& caption) { (void)caption; }
  // finished of total items have ended (two workers may report out of order); not once stopped.
  virtual void Progress(int finished, int total) {
    (void)finished;
    (void)total;
  }
  // An item is being collected or has ended (RunView::ShowItemState); not once stopped.
  virtual void ItemStateChanged(int itemNumber, const std::string& itemId, ItemState state,
                                const std::string& reason, const std::string& reasonText) {
    (void)itemNumber;
    (void)itemId;
    (void)state;
    (void)reason;
    (void)reasonText;
  }
  // The run's end step has run: outcome.end is kWritten, kNothingCollected or kWriteFailed. A
  // stopped run ends without this call.
  virtual void Finished(const SessionOutcome& outcome) = 0;
};

// A list longer than one run takes, as consecutive batches of at most kMaxRunRows rows each
// (the rows a run would leave out, without an id or with a repeated id, left out first): batch k
// (1-based) goes to NAME-k.csv beside savePath, each collected and journaled as a run of its own.
struct CollectionBatch {
  std::string savePath;  // GBK
  std::vector<ItemRow> rows;
  int number = 0;  // k
};
std::vector<CollectionBatch> PlanBatches(const std::vector<ItemRow>& rows,
                                         const std::string& savePath,
                                         int rowsPerBatch = kMaxRunRows);
// NAME-k.csv for savePath NAME.csv.
std::string BatchPackagePath(const std::string& savePath, int k);
// Every batch of a list is done (packages is each batch's NAME-k.csv): when some item of some
// batch failed, every batch's journal stays, marked done, so that a retry of the list takes
// what succeeded from them without a request; otherwise they all go.
void EndBatchJournals(const std::vector<std::string>& packages, bool someFailed);
// The batches of the list last collected in batches at savePath (NAME.csv) whose journals were
// kept for a retry (or are those of a retry of them that was stopped), with the rows each was
// started with, in order; count is the number of batches the list had. Empty when no batch's
// journal is one kept for a retry.
std::vector<CollectionBatch> RetryBatches(const std::string& savePath, int& count);

class CollectionSession {
 public:
  // Checks the request and starts its run. current (the front end's current session) is the new
  // session before the run's workers start, so a worker's first report can already find it; a
  // refused request leaves it as it was. The session holds the observer until the run ends.
  static SessionStartResult Start(SessionRequest request, std::shared_ptr<SessionObserver> observer,
                                  std::shared_ptr<CollectionSession>& current);

  // The journal a run of the request would find beside its package, and whether a run can go
  // on from it (same settings, items in common), with how many items are done and left. Reads
  // the list, changes nothing.
  static JournalFinding FindJournal(const SessionRequest& request);
  // Whether the comparison request.since asks for can be made (kNone, or one of the kSince
  // refusals Start would give), before anything is asked. Reads only.
  static SessionStartResult CheckSince(const SessionRequest& request);
  // The earlier package a run of the request goes on comparing with when it names none: the one
  // the journal beside its package was made with, for a retry (JournalStart::kRetryFailed) or
  // a run that goes on with an unfinished one (kResume); "" otherwise. Reads only.
  static std::string JournalSince(const SessionRequest& request);
  // Deletes the journal beside the package at savePath (the run was given up or all is done);
  // false when another run holds it or it is no journal.
  static bool DiscardJournal(const std::string& savePath);

  // "暂停"/"继续" and "停止": they only set flags, never wait for a worker.
  void PauseOrResume();
  void Stop();
  bool StopRequested() const;
  // Waits until every worker has ended; false on time-out. Not on the window's thread.
  bool Wait(std::chrono::milliseconds timeout);
  bool Ended() const;

  // What the run has left behind so far (complete once it has ended).
  SessionOutcome Outcome() const;
  RunSnapshot Snapshot() const;
  // The run's record, for displays and tests that watch it (a started session always has one).
  const CollectionRun& Run() const { return *run_; }
  CollectionRun& Run() { return *run_; }

  // After kWriteFailed: the kept package written to path instead (and its failed list beside
  // it); false, text still kept, when that fails too. DiscardKeptPackage gives it up.
  bool WritePackageAgain(const std::string& path);
  void DiscardKeptPackage();

  CollectionSession(const CollectionSession&) = delete;
  CollectionSession& operator=(const CollectionSession&) = delete;
  ~CollectionSession() = default;

 private:
  CollectionSession() = default;
  std::shared_ptr<CollectionRun> run_;
};

}  // namespace kestrune
