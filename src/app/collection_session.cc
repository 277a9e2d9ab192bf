#include "app/collection_session.h"

#include <algorithm>
#include <cmath>

#include <mutex>
#include <unordered_set>

#include "app/refusal_texts.h"
#include "app/write_leftovers.h"
#include "engine/list_file.h"
#include "engine/memory_item_list.h"
#include "engine/run_controller.h"
#include "openplatform/credential_pool.h"
#include "platform/files.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

SessionOutcome OutcomeOf(const CollectionRun& run) {
  const RunSnapshot now = run.Snapshot();
  SessionOutcome outcome;
  if (now.packageWritten)
    outcome.end = SessionEnd::kWritten;
  else if (now.noChange)
    outcome.end = SessionEnd::kNoChange;
  else if (now.packageKept)
    outcome.end = SessionEnd::kWriteFailed;
  else if (now.nothingCollected)
    outcome.end = SessionEnd::kNothingCollected;
  else if (now.stopped || !now.active)  // the workers ended without the end step
    outcome.end = SessionEnd::kStopped;
  outcome.total = now.total;
  outcome.succeeded = now.succeeded;
  outcome.failed = now.failed;
  outcome.picturesFailed = now.picturesFailed;
  outcome.failedItems = run.FailedItems();
  outcome.packagePath = now.packagePath;
  outcome.olderPackageKept = now.olderPackageKept;
  outcome.failedListPath = now.failedListPath;
  outcome.failedListWritten = now.failedListWritten;
  outcome.compared = now.compared;
  outcome.added = now.added;
  outcome.changed = now.changed;
  outcome.unchanged = now.unchanged;
  outcome.gone = now.gone;
  outcome.changesPath = now.changesPath;
  outcome.gonePath = now.gonePath;
  outcome.changesWritten = now.changesWritten;
  outcome.goneWritten = now.goneWritten;
  outcome.manifestWritten = now.manifestWritten;
  return outcome;
}

// The run's log, passed on to the observer.
class SessionLog : public OperationLog {
 public:
  explicit SessionLog(std::shared_ptr<SessionObserver> observer) : observer_(std::move(observer)) {}
  void Append(const std::string& line) override { observer_->LogLine(line); }

 private:
  std::shared_ptr<SessionObserver> observer_;
};

// The run's view, passed on to the observer; the end step's reports become one Finished call
// with the outcome read from the run.
class SessionView : public RunView {
 public:
  explicit SessionView(std::shared_ptr<SessionObserver> observer)
      : observer_(std::move(observer)) {}
  void BeginRun(const std::weak_ptr<const CollectionRun>& run) override {
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = run;
  }
  void SetRunning(bool running) override { observer_->Running(running); }
  void SetPauseCaption(const std::string& caption) override { observer_->PauseCaption(caption); }
  void ShowProgress(int finished, int total) override { observer_->Progress(finished, total); }
  void ShowItemState(int itemNumber, const std::string& itemId, ItemState state,
                     const std::string& reason, const std::string& reasonText) override {
    observer_->ItemStateChanged(itemNumber, itemId, state, reason, reasonText);
  }
  void ShowCompletionWindow(int, int, int) override { Finish(); }
  void ReportPackageWriteFailure(const std::string&) override { Finish(); }
  void ReportNothingCollected(const std::string&, bool) override { Finish(); }

 private:
  void Finish() {
    std::shared_ptr<const CollectionRun> run;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      run = run_.lock();
    }
    if (run) observer_->Finished(OutcomeOf(*run));
  }
  std::shared_ptr<SessionObserver> observer_;
  std::mutex mutex_;
  std::weak_ptr<const CollectionRun> run_;
};

// The first reason the request cannot start a run, before anything is asked of the network.
SessionStartResult CheckRequest(const SessionRequest& request) {
  SessionStartResult result;
  const int rows = request.items ? request.items->RowCount() : 0;
  if (rows == 0) {
    result.refusal = SessionRefusal::kEmptyList;
    return result;
  }
  result.settingsProblem = CheckSettingsRecord(request.settings);
  if (result.settingsProblem != SettingsProblem::kNone) {
    result.refusal = SessionRefusal::kSettings;
    return result;
  }
  if (request.savePath.empty()) {
    result.refusal = SessionRefusal::kNoSavePath;
    return result;
  }
  result.savePathProblem = CheckSavePath(request.savePath);
  if (result.savePathProblem != SavePathProblem::kNone) {
    result.refusal = SessionRefusal::kSavePath;
    return result;
  }
  // Neither the package nor its journal may take the place of the list or a settings file.
  const std::string journal = JournalPath(request.savePath);
  for (const std::string& own : request.ownFiles) {
    if (!own.empty() && (SameFile(request.savePath, own) || SameFile(journal, own))) {
      result.refusal = SessionRefusal::kOwnFile;
      result.journalPath = SameFile(request.savePath, own) ? std::string() : journal;
      return result;
    }
  }
  // The limit counts the items a run takes: rows without an id and repeats are left out first.
  if (rows > kMaxRunRows &&
      RunWorkRows(*request.items).size() > static_cast<std::size_t>(kMaxRunRows)) {
    result.refusal = SessionRefusal::kTooManyRows;
    return result;
  }
  return result;
}

// The earlier package of request.since, loaded and checked against the run's settings.
SessionStartResult LoadSince(const SessionRequest& request,
                             std::shared_ptr<const EarlierPackage>& earlier) {
  SessionStartResult result;
  if (request.since.empty()) return result;
  result.manifestPath = ManifestPath(request.since);
  if (SameFile(request.since, request.savePath)) {
    result.refusal = SessionRefusal::kSinceIsPackage;
    return result;
  }
  auto loaded = std::make_shared<EarlierPackage>();
  switch (LoadEarlierPackage(request.since, RunSettingsOf(request.settings),
                             request.deploy.tmallHost, *loaded, &result.sinceSetting)) {
    case EarlierLoad::kLoaded:
      earlier = std::move(loaded);
      break;
    case EarlierLoad::kMissing:
      result.refusal = SessionRefusal::kSinceNoManifest;
      break;
    case EarlierLoad::kDamaged:
      result.refusal = SessionRefusal::kSinceDamaged;
      break;
    case EarlierLoad::kOtherSettings:
      result.refusal = SessionRefusal::kSinceOtherSettings;
      break;
  }
  return result;
}

SessionRefusal RefusalOf(StartRunResult result) {
  switch (result) {
    case StartRunResult::kStarted:
      return SessionRefusal::kNone;
    case StartRunResult::kEmptyList:  // every row lacked an id
      return SessionRefusal::kEmptyList;
    case StartRunResult::kNoSavePath:
      return SessionRefusal::kNoSavePath;
    case StartRunResult::kSavePathUnusable:  // the folder changed since the check
      return SessionRefusal::kSavePath;
    case StartRunResult::kTooManyRows:
      return SessionRefusal::kTooManyRows;
    case StartRunResult::kOtherRunsJournal:
      return SessionRefusal::kOtherRunsJournal;
    case StartRunResult::kJournalUnusable:
      return SessionRefusal::kJournalUnusable;
    case StartRunResult::kJournalNotJournal:
      return SessionRefusal::kNotJournal;
    case StartRunResult::kJournalLocked:
      return SessionRefusal::kPackageInUse;
  }
  return SessionRefusal::kJournalUnusable;
}

}  // namespace

std::vector<std::string> OutcomeLines(const SessionOutcome& outcome) {
  if (outcome.end == SessionEnd::kRunning || outcome.end == SessionEnd::kStopped) return {};
  std::vector<std::string> lines = {
      "下载总数： " + std::to_string(outcome.total),
      "成功下载： " + std::to_string(outcome.succeeded),
      "下载失败： " + std::to_string(outcome.failed),
      "图片下载失败： " + std::to_string(outcome.picturesFailed),
  };
  if (outcome.compared) {
    lines.push_back("新增：" + std::to_string(outcome.added));
    lines.push_back("有变化：" + std::to_string(outcome.changed));
    lines.push_back("未变化：" + std::to_string(outcome.unchanged));
    lines.push_back("已不在列表：" + std::to_string(outcome.gone));
  }
  // A file that could not be written is said so, never named as if it were there.
  const auto companions = [&] {
    if (!outcome.changesPath.empty())
      lines.push_back((outcome.changesWritten ? "变化列表： " : "变化列表写入失败： ") +
                      GbkToUtf8(outcome.changesPath));
    if (!outcome.gonePath.empty())
      lines.push_back(
          (outcome.goneWritten ? "已不在列表的宝贝： " : "已不在列表的宝贝写入失败： ") +
          GbkToUtf8(outcome.gonePath));
  };
  if (outcome.end == SessionEnd::kNoChange) {
    lines.push_back(outcome.gone == 0 ? "与上次相比没有变化，未生成数据包"
                                      : "没有新增或有变化的宝贝，未生成数据包");
    if (!outcome.failedListPath.empty())
      lines.push_back((outcome.failedListWritten ? "失败列表： " : "失败列表写入失败： ") +
                      GbkToUtf8(outcome.failedListPath));
    companions();
  }
  if (outcome.end == SessionEnd::kNothingCollected && !outcome.failedListPath.empty()) {
    lines.push_back((outcome.failedListWritten ? "失败列表： " : "失败列表写入失败： ") +
                    GbkToUtf8(outcome.failedListPath));
  }
  if (outcome.end == SessionEnd::kWritten) {
    lines.push_back("数据包： " + GbkToUtf8(outcome.packagePath));
    if (!outcome.failedListPath.empty()) {
      lines.push_back((outcome.failedListWritten ? "失败列表： " : "失败列表写入失败： ") +
                      GbkToUtf8(outcome.failedListPath));
    }
    companions();
    if (!outcome.manifestWritten)
      lines.push_back("清单文件写入失败： " + GbkToUtf8(ManifestPath(outcome.packagePath)));
  }
  for (const auto& [reason, count] : FailureGroups(outcome.failedItems))
    lines.push_back("失败 " + std::to_string(count) + " 个： " + GbkToUtf8(reason));
  return lines;
}

std::vector<std::string> BatchOutcomeLines(const std::vector<SessionOutcome>& batches,
                                           const std::vector<int>& numbers) {
  SessionOutcome sum;
  for (const SessionOutcome& one : batches) {
    sum.total += one.total;
    sum.succeeded += one.succeeded;
    sum.failed += one.failed;
    sum.picturesFailed += one.picturesFailed;
    sum.failedItems.insert(sum.failedItems.end(), one.failedItems.begin(), one.failedItems.end());
  }
  std::vector<std::string> lines = {
      "下载总数： " + std::to_string(sum.total),
      "成功下载： " + std::to_string(sum.succeeded),
      "下载失败： " + std::to_string(sum.failed),
      "图片下载失败： " + std::to_string(sum.picturesFailed),
  };
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const SessionOutcome& one = batches[i];
    const int number = i < numbers.size() ? numbers[i] : static_cast<int>(i) + 1;
    const std::string k = "第 " + std::to_string(number) + " 批";
    lines.push_back(k + (one.end == SessionEnd::kWritten ? "数据包： " : "未生成数据包： ") +
                    GbkToUtf8(one.packagePath));
    if (!one.failedListPath.empty())
      lines.push_back(k + (one.failedListWritten ? "失败列表： " : "失败列表写入失败： ") +
                      GbkToUtf8(one.failedListPath));
  }
  for (const auto& [reason, count] : FailureGroups(sum.failedItems))
    lines.push_back("失败 " + std::to_string(count) + " 个： " + GbkToUtf8(reason));
  return lines;
}

std::string SinceRefusalText(const SessionStartResult& result, const std::string& savePath) {
  const std::string manifest = GbkToUtf8(result.manifestPath);
  switch (result.refusal) {
    case SessionRefusal::kSinceNoManifest:
      return refusals::kSinceNoManifest + manifest;
    case SessionRefusal::kSinceDamaged:
      return refusals::kSinceDamaged + manifest;
    case SessionRefusal::kSinceOtherSettings:
      return refusals::kSinceOtherSettingsHead + result.sinceSetting +
             refusals::kSinceOtherSettingsTail + manifest;
    case SessionRefusal::kSinceIsPackage:
      return refusals::kSinceIsPackage + GbkToUtf8(savePath);
    default:
      return "";
  }
}

std::string ProposeEarlierPackage(const std::string& savePath, const std::vector<ItemRow>& rows) {
  const std::string folder = SplitSavePath(savePath).saveDirectory;
  if (folder.empty()) return "";
  std::unordered_set<std::string> ids;
  for (const ItemRow& row : rows) ids.insert(row.id);
  constexpr std::string_view kSuffix = ".manifest";
  std::vector<FolderEntry> manifests;
  for (FolderEntry& entry : ListFolder(folder))
    if (entry.regularFile && entry.name.size() > kSuffix.size() &&
        entry.name.compare(entry.name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
      manifests.push_back(std::move(entry));
  // The newest first: the first that holds an item of the list is the one.
  std::stable_sort(manifests.begin(), manifests.end(), [](const auto& a, const auto& b) {
    return a.secondsSinceWritten < b.secondsSinceWritten;
  });
  for (const FolderEntry& entry : manifests) {
    std::string csv = folder + entry.name.substr(0, entry.name.size() - kSuffix.size()) + ".csv";
    if (!FileExists(csv) || SameFile(csv, savePath)) continue;
    PackageManifest manifest;
    if (ReadManifest(folder + entry.name, manifest) != ManifestRead::kRead) continue;
    if (std::any_of(manifest.items.begin(), manifest.items.end(),
                    [&ids](const ManifestItem& item) { return ids.count(item.id) > 0; }))
      return csv;
  }
  return "";
}

std::vector<std::pair<std::string, int>> FailureGroups(const std::vector<FailedItem>& items) {
  std::vector<std::pair<std::string, int>> groups;
  for (const FailedItem& item : items) {
    const std::string& reason = item.failure.reason.empty() ? GBK("原因不明") : item.failure.reason;
    auto at = std::find_if(groups.begin(), groups.end(),
                           [&reason](const auto& group) { return group.first == reason; });
    if (at == groups.end())
      groups.emplace_back(reason, 1);
    else
      ++at->second;
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return groups;
}

std::string DurationText(long long seconds) {
  if (seconds < 60) return std::to_string(std::max(0LL, seconds)) + " 秒";
  const long long minutes = (seconds + 30) / 60;
  if (minutes < 60) return std::to_string(minutes) + " 分";
  const long long hours = minutes / 60;
  return std::to_string(hours) + " 小时 " + std::to_string(minutes % 60) + " 分";
}

std::string ProgressText(const RunSnapshot& now, int batch, int batches) {
  std::string text;
  if (batch > 0)
    text = "第 " + std::to_string(batch) + " 批 / 共 " + std::to_string(batches) + " 批  ";
  text += "宝贝 " + std::to_string(now.finished) + "/" + std::to_string(now.total) + "  成功 " +
          std::to_string(now.succeeded) + "  失败 " + std::to_string(now.failedSoFar);
  if (now.perMinute >= 0) {
    const long long perMinute = std::llround(now.perMinute);
    text += "  每分钟 " + std::to_string(perMinute) + " 个";
  }
  if (now.secondsLeft >= 0 && now.finished < now.total)
    text += "  剩余约 " + DurationText(now.secondsLeft);
  text += "  图片 " + std::to_string(now.picturesSaved) + " 张";
  if (now.picturesFailed > 0) text += "  图片失败 " + std::to_string(now.picturesFailed) + " 张";
  return text;
}

SessionStartResult CollectionSession::Start(SessionRequest request,
                                            std::shared_ptr<SessionObserver> observer,
                                            std::shared_ptr<CollectionSession>& current) {
  SessionStartResult r = CheckRequest(request);
  if (!r.started()) return r;
  std::shared_ptr<const EarlierPackage> earlier;
  r = LoadSince(request, earlier);
  if (!r.started()) return r;

  RunSetup setup;
  setup.earlier = std::move(earlier);
  setup.settings = RunSettingsOf(request.settings);
  setup.savePath = request.savePath;
  setup.journal = request.journal;
  setup.journalToDisk = request.journalToDisk;
  setup.workersOnOneThread = request.workersOnOneThread;
  setup.tmallHost = request.deploy.tmallHost;
  // The journal is taken (and locked) before anything is asked of the network: a second run at
  // this package, or a journal that cannot be used, is refused at once.
  {
    const StartRunResult taken =
        AcquireRunJournal(setup, RunWorkRows(*request.items), setup.acquiredJournal);
    if (taken != StartRunResult::kStarted) {
      r.refusal = RefusalOf(taken);
      r.journalPath = JournalPath(request.savePath);
      return r;
    }
  }
  // Whatever refuses the run from here on lets go of the journal again.
  struct GiveBack {
    std::shared_ptr<RunJournal> journal;
    ~GiveBack() {
      if (journal) journal->Abandon();
    }
  } giveBack{setup.acquiredJournal};
  RemovePackageLeftovers(request.savePath);

  CredentialPool pool;
  if (request.credentials) {
    pool = std::move(*request.credentials);
  } else if (request.deploy.vendorBaseUrl.empty()) {
    r.refusal = SessionRefusal::kNoVendor;
    return r;
  } else {
    pool = LoadCredentialPool(request.deploy.vendorBaseUrl, request.deploy.rotation,
                              request.deploy.fetchTimeoutSeconds, request.stopRequested);
    if (request.stopRequested && request.stopRequested()) {
      r.refusal = SessionRefusal::kStopped;
      return r;
    }
  }
  if (pool.empty()) {
    r.refusal = SessionRefusal::kNoCredentials;
    return r;
  }

  setup.items = std::move(request.items);
  setup.log = std::make_shared<SessionLog>(observer);
  setup.view = std::make_shared<SessionView>(observer);
  setup.credentialPool = std::move(pool);
  setup.keepJournal = request.keepJournal;
  setup.failedListWithoutPackage = request.failedListWithoutPackage;
  setup.gatewayUrl = request.deploy.gatewayUrl;
  setup.fetchTimeoutSeconds = request.deploy.fetchTimeoutSeconds;
  setup.downloadTimeoutSeconds = request.deploy.downloadTimeoutSeconds;
  setup.fetchPage = std::move(request.fetchPage);
  setup.download = std::move(request.download);
  setup.itemGetUrl = std::move(request.itemGetUrl);

  std::shared_ptr<CollectionSession> session(new CollectionSession);
  std::shared_ptr<CollectionSession> previous = std::move(current);
  current = session;
  const StartRunResult started = StartRun(session->run_, std::move(setup));
  if (started == StartRunResult::kStarted) {
    giveBack.journal.reset();
    return r;
  }
  r.refusal = RefusalOf(started);
  if (r.refusal == SessionRefusal::kSavePath) r.savePathProblem = CheckSavePath(request.savePath);
  if (started == StartRunResult::kJournalUnusable) r.journalPath = JournalPath(request.savePath);
  current = std::move(previous);
  return r;
}

JournalFinding CollectionSession::FindJournal(const SessionRequest& request) {
  if (!request.items || request.savePath.empty()) return {};
  JournalIdentity identity = RunIdentity(RunWorkRows(*request.items),
                                         RunSettingsOf(request.settings), request.deploy.tmallHost);
  std::shared_ptr<const EarlierPackage> earlier;
  if (LoadSince(request, earlier).started() && earlier) identity.since = earlier->digest;
  return ExamineJournal(JournalPath(request.savePath), identity);
}

std::string CollectionSession::JournalSince(const SessionRequest& request) {
  if (request.savePath.empty()) return "";
  if (request.journal != JournalStart::kResume && request.journal != JournalStart::kRetryFailed)
    return "";
  const std::string journal = JournalPath(request.savePath);
  std::vector<ItemRow> rows;
  std::string since;
  if (!JournalRows(journal, rows, &since) || since.empty()) return "";
  if (request.journal == JournalStart::kRetryFailed) return since;
  // A finished run's journal, kept for a retry, is started anew over: no comparison from it.
  const JournalIdentity identity =
      RunIdentity(std::move(rows), RunSettingsOf(request.settings), request.deploy.tmallHost);
  return ExamineJournal(journal, identity).finished ? "" : since;
}

SessionStartResult CollectionSession::CheckSince(const SessionRequest& request) {
  std::shared_ptr<const EarlierPackage> earlier;
  return LoadSince(request, earlier);
}

bool CollectionSession::DiscardJournal(const std::string& savePath) {
  return DiscardJournalFile(JournalPath(savePath)) == JournalDiscard::kGone;
}

// The run is there from the moment StartRun makes it; until then (while it checks the list,
// whose changes reach the window) the session reads as one that has not begun.
void CollectionSession::PauseOrResume() {
  if (run_) kestrune::PauseOrResume(*run_);
}

void CollectionSession::Stop() {
  if (run_) StopRun(*run_);
}

bool CollectionSession::StopRequested() const { return run_ && run_->StopRequested(); }

bool CollectionSession::Wait(std::chrono::milliseconds timeout) {
  return !run_ || WaitForRunEnd(*run_, timeout);
}

bool CollectionSession::Ended() const { return !run_ || !run_->Snapshot().active; }

SessionOutcome CollectionSession::Outcome() const {
  return run_ ? OutcomeOf(*run_) : SessionOutcome();
}

RunSnapshot CollectionSession::Snapshot() const { return run_ ? run_->Snapshot() : RunSnapshot(); }

bool CollectionSession::WritePackageAgain(const std::string& path) {
  return run_ && kestrune::WritePackageAgain(*run_, path);
}

void CollectionSession::DiscardKeptPackage() {
  if (run_) kestrune::DiscardKeptPackage(*run_);
}

std::string BatchPackagePath(const std::string& savePath, int k) {
  const std::size_t dot = savePath.size() >= 4 ? savePath.size() - 4 : savePath.size();
  return savePath.substr(0, dot) + "-" + std::to_string(k) + savePath.substr(dot);
}

std::vector<CollectionBatch> PlanBatches(const std::vector<ItemRow>& rows,
                                         const std::string& savePath, int rowsPerBatch) {
  const std::size_t size = rowsPerBatch > 0 ? static_cast<std::size_t>(rowsPerBatch) : 1;
  MemoryItemList list(rows);
  const std::vector<ItemRow> work = RunWorkRows(list);
  std::vector<CollectionBatch> batches;
  for (std::size_t from = 0; from < work.size(); from += size) {
    CollectionBatch batch;
    batch.number = static_cast<int>(batches.size()) + 1;
    batch.savePath = BatchPackagePath(savePath, batch.number);
    const std::size_t to = std::min(work.size(), from + size);
    batch.rows.assign(work.begin() + static_cast<std::ptrdiff_t>(from),
                      work.begin() + static_cast<std::ptrdiff_t>(to));
    batches.push_back(std::move(batch));
  }
  return batches;
}

void EndBatchJournals(const std::vector<std::string>& packages, bool someFailed) {
  // A journal whose mark cannot be written stays an unfinished run's: running the list again
  // makes its package from it without a request, which gives the same package.
  for (const std::string& package : packages) {
    if (someFailed)
      MarkJournalFileDone(JournalPath(package));
    else
      CollectionSession::DiscardJournal(package);
  }
}

std::vector<CollectionBatch> RetryBatches(const std::string& savePath, int& count) {
  count = 0;
  std::vector<CollectionBatch> batches;
  if (savePath.empty()) return batches;
  // The batches go on while one of the files a batch leaves is there; one retried alone (its
  // journal gone once all of it was in) is left out. A journal with entries after its mark is a
  // retry that was stopped or killed: the next retry goes on from it.
  bool kept = false;
  for (int k = 1;; ++k) {
    const std::string package = BatchPackagePath(savePath, k);
    const std::string journal = JournalPath(package);
    if (!FileExists(package) && !FileExists(FailedListPath(package)) && !FileExists(journal)) break;
    count = k;
    CollectionBatch batch;
    if (!JournalRows(journal, batch.rows) || batch.rows.empty()) continue;
    kept = kept || JournalKeptForRetry(journal);
    batch.savePath = package;
    batch.number = k;
    batches.push_back(std::move(batch));
  }
  // Only a list whose last batch was done: journals of a run in batches that is still under way
  // (stopped in some batch) are gone on from by running the list again.
  if (!kept) batches.clear();
  return batches;
}

}  // namespace kestrune
