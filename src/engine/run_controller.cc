#include "engine/run_controller.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doc/regex_matcher.h"
#include "doc/xml_document.h"
#include "engine/item_pictures.h"
#include "engine/list_file.h"
#include "engine/package_format.h"
#include "engine/package_manifest.h"
#include "engine/picture_fetcher.h"
#include "engine/picture_type.h"
#include "engine/record_assembly.h"
#include "engine/run_journal.h"
#include "http/fetch_page.h"
#include "http/plain_download.h"
#include "http/transfer_loop.h"
#include "openplatform/credential_pool.h"
#include "openplatform/signing.h"
#include "platform/detached_thread.h"
#include "text/clock.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {

bool WorkerContext::Log(std::string_view message) const {
  if (!Continue()) return false;
  log->Append(LogLine(message));
  return true;
}

std::string WorkerContext::Download(std::string_view address) const {
  if (!Continue()) return "";
  static const std::function<bool()> never;
  DownloadResult result =
      fetcher ? fetcher->Take(address) : download(address, stopRequested ? stopRequested : never);
  if (result.bytes.empty() && !(stopRequested && stopRequested())) {
    const std::string why = result.failure.empty() ? GBK("下载失败") : result.failure;
    Log(GBK("  图片下载失败：") + std::string(address) + GBK("（") + why + GBK("）"));
  }
  return std::move(result.bytes);
}

void WorkerContext::Ahead(std::string_view address) const {
  // A picture the earlier package holds is linked from there (FromEarlier), not downloaded;
  // should the link fail, its Download is then asked for unannounced, as a retry is.
  if (earlier && earlier->fileOfSource.contains(std::string(address))) return;
  if (fetcher) fetcher->Ahead(address);
}

bool WorkerContext::SavePicture(const std::string& path, std::string_view bytes,
                                bool* written) const {
  if (!Continue()) return false;
  if (beforePictureWrite) beforePictureWrite(path);
  // Straight to its name, without a temporary file, a rename or a flush: a run writes thousands,
  // and the package that names them is written whole or not at all after them. A file already
  // at the name may be a link to an earlier package's picture (FromEarlier, in this run or in
  // an earlier run into the same package, which may compare with nothing): the file is made
  // anew, the name let go of first when it is taken, so that file is never written through.
  const bool ok = WriteNewFileInPlace(path, bytes);
  if (written) *written = ok;
  if (ok && savedPictures) savedPictures->push_back(path);
  if (!ok) return Log(GBK("  图片保存失败：") + path);
  return true;
}

bool WorkerContext::FromEarlier(std::string_view address, const std::string& path) const {
  if (!earlier) return false;
  const auto at = earlier->fileOfSource.find(std::string(address));
  if (at == earlier->fileOfSource.end() || !Continue()) return false;
  if (beforePictureWrite) beforePictureWrite(path);
  if (!LinkOrCopyFile(at->second, path)) return false;
  if (savedPictures) savedPictures->push_back(path);
  return true;
}

bool WorkerContext::DescriptionFromEarlier(std::string_view address, const std::string& folder,
                                           std::string_view stem, std::string& file) const {
  if (!earlier) return false;
  const auto at = earlier->fileOfSource.find(std::string(address));
  if (at == earlier->fileOfSource.end()) return false;
  // The type as the earlier file's name gives it.
  const std::string& from = at->second;
  const std::size_t dot = from.rfind('.');
  std::string type = dot == std::string::npos ? std::string() : from.substr(dot + 1);
  // Only a plain extension names a file of this package ("tbi" and anything else are looked at).
  const bool plain =
      !type.empty() && type.size() <= 8 && std::all_of(type.begin(), type.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      });
  if (!plain || type == "tbi") {
    std::string bytes;
    if (!ReadFileBytes(from, bytes) || bytes.empty()) return false;
    type = DetectPictureType(bytes);
  }
  const std::string name = std::string(stem) + "." + type;
  if (!FromEarlier(address, folder + name)) return false;
  file = name;
  NoteDescriptionPicture(address, folder + name);
  return true;
}

void WorkerContext::NoteDescriptionPicture(std::string_view address,
                                           const std::string& path) const {
  if (!descriptionPictures) return;
  for (const ManifestPicture& noted : *descriptionPictures)
    if (noted.source == address) return;
  descriptionPictures->push_back({GBK("描述图"), std::string(address), path});
}

namespace {

std::string Text(int v) { return std::to_string(v); }

// A list cell as part of a log line: a line break inside it would start a new line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// Writes the package at path from the journal: the header, then the rows in item-number order,
// read back one at a time, so the package is never held whole in memory.
bool WritePackageFromJournal(const std::string& path, const RunJournal& journal,
                             const std::vector<ItemRow>& rows, PackageLayout layout) {
  return WriteFileVia(path, [&](const std::string& nativeTemp) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(nativeTemp.c_str(), "wb"),
                                                            &std::fclose);
    if (!file) return false;
    std::FILE* f = file.get();
    const std::string header = PackageHeader(layout);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    ok = ok && journal.ForEachRow(rows, [f](std::string_view row) {
      return std::fwrite(row.data(), 1, row.size(), f) == row.size();
    });
    return std::fclose(file.release()) == 0 && ok;
  });
}

// What the end step makes of the journal's comparison bytes: the manifest of the package (in
// list order; an item that failed this time keeps its earlier entry, so a later comparison still
// knows it), the changed items, the gone ones and the counts.
struct RunComparison {
  PackageManifest manifest;
  std::vector<ComparedItem> changed;
  std::vector<ItemRow> gone;
  int added = 0;
  int unchanged = 0;
};

RunComparison CompareRun(const RunJournal& journal, const std::vector<ItemRow>& rows,
                         const RunSetup& s) {
  RunComparison c;
  c.manifest.settings = ManifestSettingsOf(s.settings, s.tmallHost);
  std::unordered_set<std::string> listed;
  for (const ItemRow& row : rows) {
    listed.insert(row.id);
    ComparedItem one;
    const std::string bytes = journal.ComparisonOf(row.id);
    if (!bytes.empty() && ParseComparedItem(bytes, one)) {
      if (one.kind == ItemComparison::kNew) ++c.added;
      if (one.kind == ItemComparison::kUnchanged) ++c.unchanged;
      if (one.kind == ItemComparison::kChanged) c.changed.push_back(one);
      c.manifest.items.push_back(std::move(one.item));
    } else if (s.earlier) {
      if (const ManifestItem* before = s.earlier->Find(row.id)) c.manifest.items.push_back(*before);
    }
  }
  if (s.earlier)
    for (const ManifestItem& item : s.earlier->manifest.items)
      if (!listed.count(item.id)) c.gone.push_back({item.title, item.price, item.address, item.id});
  return c;
}

// A companion file of the package: written when there is something to say, else an older one
// removed, so it cannot be taken for this run's. False when either fails.
bool UpdateCompanion(const std::string& path, const std::function<bool()>& write, bool some) {
  if (some) return write();
  return !FileExists(path) || RemoveFile(path);
}

void FillTransport(RunSetup& s) {
  // The real gateway request also says why it brought no body, for the item's reason.
  if (!s.fetchPage && !s.fetchWithFailure)
    s.fetchWithFailure = [seconds = s.fetchTimeoutSeconds](std::string_view url,
                                                           const std::function<bool()>& stop,
                                                           std::string* failure) {
      // The signed query stays with the gateway: a redirect is not followed.
      return FetchPage(
          url,
          {.timeoutSeconds = seconds, .stop = stop, .followRedirects = false, .failure = failure});
    };
  if (!s.download)
    s.download = [seconds = s.downloadTimeoutSeconds](std::string_view url,
                                                      const std::function<bool()>& stop) {
      DownloadResult result;
      result.bytes = PlainDownload(url, seconds, stop, &result.failure);
      return result;
    };
  if (!s.itemGetUrl)
    s.itemGetUrl = [gateway = s.gatewayUrl](std::string_view id, const CredentialPair& pair) {
      return ItemGetUrl(gateway, id, pair);
    };
}

}  // namespace

// Everything that writes a run's record: the buttons' side and the workers' side.
class RunControl {
 public:
  static StartRunResult Start(std::shared_ptr<CollectionRun>& current, RunSetup setup);
  static void PauseOrResume(CollectionRun& run);
  static void Stop(CollectionRun& run);
  static bool WaitForEnd(CollectionRun& run, std::chrono::milliseconds timeout);
  static bool WriteAgain(CollectionRun& run, const std::string& path);
  static void DiscardKept(CollectionRun& run);

 private:
  // One worker's body (w = 1..5) and the end step, run by the last worker to finish.
  static void Worker(std::shared_ptr<CollectionRun> run, int w);
  static void Finish(CollectionRun& run, int lastItemNumber, int w);
  // Waits while the run is held; false once it is stopped (the caller then ends at once).
  static bool Checkpoint(CollectionRun& run);
  // The same wait for the threads that download a worker's pictures ahead of it, which are not
  // counted among the held workers.
  static bool WaitWhileHeld(CollectionRun& run);
  // Counts item n as failed. Every item that ends without a row comes through here.
  static void AddFailedItem(CollectionRun& run, int itemNumber, ItemRow row, FailureReason failure);
  // The worker has ended: the window's side may now forget the run.
  static void Leave(CollectionRun& run);
  // The failed list beside the package just written at path; the log line saying what became of
  // it ("" when there is nothing to say).
  static std::string WriteFailedList(CollectionRun& run, const std::string& path);
  // The counts of the comparison into the run's record.
  static void NoteComparison(CollectionRun& run, const RunComparison& c);
  // Beside the package at path: the changes and gone files of a comparison (withManifest: and
  // the manifest), older ones removed; the log lines that say where they are.
  static std::vector<std::string> WriteCompanions(CollectionRun& run, const std::string& path,
                                                  const RunComparison& c, bool withManifest);
  // The package is written: the journal goes, unless some item failed; then it stays, marked
  // done, so that a retry takes the succeeded items from it (a run that is no retry starts it
  // anew).
  static void EndJournal(CollectionRun& run);
};

void RunControl::EndJournal(CollectionRun& run) {
  bool failures = false;
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    failures = !run.failedItems_.empty();
  }
  // A mark that cannot be written leaves an unfinished run's journal: the next run goes on
  // from it, which gives the same package.
  if (failures)
    run.journal_->MarkDone();
  else
    run.journal_->Remove();
}

RunSnapshot CollectionRun::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  RunSnapshot s;
  s.active = runningWorkers_ > 0;
  s.stopped = stopRequested_.load();
  s.held = held_;
  s.workersHeld = workersHeld_;
  s.ended = finished_;
  s.total = itemTotal_;
  s.finished = itemsFinished_.load();
  s.succeeded = successCount_;
  s.failed = failureCount_;
  s.failedSoFar = static_cast<int>(failedItems_.size());
  s.picturesSaved = picturesSaved_.load();
  const RateMeter::Clock::time_point now = RateMeter::Clock::now();
  s.perMinute = rate_.PerMinute(now);
  s.secondsLeft = rate_.SecondsLeft(now, itemTotal_ - itemsFinished_.load());
  s.packageWritten = packageWritten_;
  s.packagePath = packagePath_;
  s.picturesFailed = picturesFailed_.load();
  s.compared = compared_;
  s.added = addedItems_;
  s.changed = changedItems_;
  s.unchanged = unchangedItems_;
  s.gone = goneItems_;
  s.noChange = noChange_;
  s.changesPath = changesPath_;
  s.gonePath = gonePath_;
  s.changesWritten = changesWritten_;
  s.goneWritten = goneWritten_;
  s.manifestWritten = manifestWritten_;
  s.resumed = resumed_;
  s.journalPath = journal_ ? journal_->Path() : std::string();
  s.nothingCollected = nothingCollected_;
  s.olderPackageKept = olderPackageKept_;
  s.packageKept = packageKept_;
  s.failedListPath = failedListPath_;
  s.failedListWritten = failedListWritten_;
  return s;
}

std::vector<FailedItem> CollectionRun::FailedItems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failedItems_;
}

bool RunControl::Checkpoint(CollectionRun& run) {
  std::unique_lock<std::mutex> lock(run.mutex_);
  const auto released = [&run] { return !run.held_ || run.stopRequested_.load(); };
  if (!released()) {
    ++run.workersHeld_;
    // On a transfer loop the other workers go on to their own checkpoints meanwhile.
    WaitUnderLock(lock, run.changed_, released);
    --run.workersHeld_;
  }
  return !run.stopRequested_.load();
}

bool RunControl::WaitWhileHeld(CollectionRun& run) {
  std::unique_lock<std::mutex> lock(run.mutex_);
  WaitUnderLock(lock, run.changed_, [&run] { return !run.held_ || run.stopRequested_.load(); });
  return !run.stopRequested_.load();
}

void RunControl::AddFailedItem(CollectionRun& run, int itemNumber, ItemRow row,
                               FailureReason failure) {
  std::lock_guard<std::mutex> lock(run.mutex_);
  auto at =
      std::upper_bound(run.failedItems_.begin(), run.failedItems_.end(), itemNumber,
                       [](int number, const FailedItem& item) { return number < item.itemNumber; });
  run.failedItems_.insert(at, FailedItem{itemNumber, std::move(row), std::move(failure)});
}

void RunControl::Leave(CollectionRun& run) {
  std::lock_guard<std::mutex> lock(run.mutex_);
  // The last one out lets go of the journal, unless a failed write still needs it.
  if (--run.runningWorkers_ == 0 && run.journal_ && !run.packageKept_) run.journal_->Close();
  run.changed_.notify_all();
}

StartRunResult StartRun(std::shared_ptr<CollectionRun>& current, RunSetup setup) {
  return RunControl::Start(current, std::move(setup));
}

void PauseOrResume(CollectionRun& run) { RunControl::PauseOrResume(run); }

void StopRun(CollectionRun& run) { RunControl::Stop(run); }

bool WaitForRunEnd(CollectionRun& run, std::chrono::milliseconds timeout) {
  return RunControl::WaitForEnd(run, timeout);
}

bool WritePackageAgain(CollectionRun& run, const std::string& path) {
  return RunControl::WriteAgain(run, path);
}

void DiscardKeptPackage(CollectionRun& run) { RunControl::DiscardKept(run); }

std::vector<ItemRow> RunWorkRows(ItemList& items) {
  std::vector<ItemRow> rows;
  std::unordered_set<std::string> seen;
  const int count = items.RowCount();
  for (int row = 0; row < count; ++row) {
    ItemRow r{items.Cell(row, ItemColumn::kTitle), items.Cell(row, ItemColumn::kPrice),
              items.Cell(row, ItemColumn::kAddress), items.Cell(row, ItemColumn::kId)};
    if (!r.id.empty() && seen.insert(r.id).second) rows.push_back(std::move(r));
  }
  return rows;
}

JournalIdentity RunIdentity(std::vector<ItemRow> rows, const RunSettings& settings,
                            const std::string& tmallHost) {
  return JournalIdentity{std::move(rows), settings, tmallHost, ""};
}

StartRunResult AcquireRunJournal(const RunSetup& setup, const std::vector<ItemRow>& rows,
                                 std::shared_ptr<RunJournal>& journal) {
  journal = std::make_shared<RunJournal>();
  if (setup.journal == JournalStart::kOff) {
    journal->OpenInMemory();
    return StartRunResult::kStarted;
  }
  if (!setup.journalToDisk) journal->LeaveToCache();
  const bool retry = setup.journal == JournalStart::kRetryFailed;
  if (retry) journal->ForRetry();
  JournalIdentity identity = RunIdentity(rows, setup.settings, setup.tmallHost);
  if (setup.earlier) {
    identity.since = setup.earlier->digest;
    identity.sincePath = setup.earlier->csvPath;
  }
  switch (journal->Acquire(JournalPath(setup.savePath), identity,
                           setup.journal == JournalStart::kResume || retry)) {
    case JournalOpen::kOpened:
      return StartRunResult::kStarted;
    case JournalOpen::kLocked:
      return StartRunResult::kJournalLocked;
    case JournalOpen::kOtherRun:
      return StartRunResult::kOtherRunsJournal;
    case JournalOpen::kNotJournal:
      return StartRunResult::kJournalNotJournal;
    case JournalOpen::kUnusable:
      break;
  }
  return StartRunResult::kJournalUnusable;
}

StartRunResult RunControl::Start(std::shared_ptr<CollectionRun>& current, RunSetup setup) {
  ItemList& items = *setup.items;
  if (items.RowCount() == 0) return StartRunResult::kEmptyList;
  const std::string savePath = setup.savePath;
  if (savePath.empty()) return StartRunResult::kNoSavePath;
  if (CheckSavePath(savePath) != SavePathProblem::kNone) return StartRunResult::kSavePathUnusable;
  // The limit counts items, after rows without an id and repeated ids are left out.
  if (items.RowCount() > kMaxRunRows &&
      RunWorkRows(items).size() > static_cast<std::size_t>(kMaxRunRows))
    return StartRunResult::kTooManyRows;

  for (int row = items.RowCount() - 1; row >= 0; --row)
    if (items.Cell(row, ItemColumn::kId).empty()) items.RemoveRow(row);
  // A repeated id would be imported as a listing of its own: only its first row stays.
  std::vector<int> repeated;
  {
    std::unordered_set<std::string> seen;
    for (int row = 0; row < items.RowCount(); ++row)
      if (!seen.insert(items.Cell(row, ItemColumn::kId)).second) repeated.push_back(row);
  }
  for (auto row = repeated.rbegin(); row != repeated.rend(); ++row) items.RemoveRow(*row);
  if (!repeated.empty())
    setup.log->Append(LogLine(GBK("  去除重复ID宝贝【共去除") +
                              Text(static_cast<int>(repeated.size())) + GBK("  个重复宝贝】")));
  const int total = items.RowCount();
  auto run = std::make_shared<CollectionRun>();
  run->workRows_.reserve(total);
  for (int row = 0; row < total; ++row)
    run->workRows_.push_back(
        ItemRow{items.Cell(row, ItemColumn::kTitle), items.Cell(row, ItemColumn::kPrice),
                items.Cell(row, ItemColumn::kAddress), items.Cell(row, ItemColumn::kId)});
  run->location_ = SplitSavePath(savePath);
  // The journal before anything is logged: a refused one leaves the log as it was.
  run->journal_ = std::move(setup.acquiredJournal);
  if (!run->journal_) {
    const StartRunResult taken = AcquireRunJournal(setup, run->workRows_, run->journal_);
    if (taken != StartRunResult::kStarted) return taken;
  }
  if (setup.journal != JournalStart::kOff && !run->journal_->Begin()) {
    run->journal_->Abandon();
    return StartRunResult::kJournalUnusable;
  }
  setup.log->Append(
      LogLine(GBK("  去除空ID宝贝【实际宝贝数量为") + Text(total) + GBK("  个宝贝】")));
  items.UpdateItemCount();

  // The real transport's requests go over one transfer loop for all five workers; a transport
  // given by the caller may block its thread, so each worker then has a thread of its own.
  const bool oneLoop =
      setup.workersOnOneThread && !setup.fetchPage && !setup.fetchWithFailure && !setup.download;
  FillTransport(setup);
  run->itemTotal_ = total;
  run->journaled_.assign(static_cast<std::size_t>(total), 0);
  // What the earlier run finished counts as finished here (the journal has left out items whose
  // pictures have gone since: they are collected again).
  std::unordered_map<std::string, std::size_t> indexOf;
  for (std::size_t i = 0; i < run->workRows_.size(); ++i) indexOf.emplace(run->workRows_[i].id, i);
  for (const JournalItem& item : run->journal_->Finished()) {
    const auto at = indexOf.find(item.itemId);
    if (at == indexOf.end() || run->journaled_[at->second]) continue;
    // A retry collects the failed items again.
    if (setup.journal == JournalStart::kRetryFailed && !item.succeeded) continue;
    const std::size_t index = at->second;
    run->journaled_[index] = 1;
    ++run->resumed_;
    run->picturesFailed_ += item.picturesFailed;
    run->picturesSaved_ += static_cast<int>(item.pictures.size());
    if (item.succeeded) {
      ++run->successCount_;
      ++run->resumedSucceeded_;
    } else {
      AddFailedItem(*run, static_cast<int>(index) + 1, run->workRows_[index],
                    item.failure.text.empty() ? PlainReason(GBK("上次采集失败")) : item.failure);
    }
  }
  // Pictures that killed or stopped items left, which no record will name.
  int strays = 0;
  for (const std::string& name : run->journal_->StrayPictures())
    if (FileExists(run->location_.saveDirectory + name) &&
        RemoveFile(run->location_.saveDirectory + name))
      ++strays;
  if (const int dropped = run->journal_->Dropped(); dropped > 0)
    setup.log->Append(LogLine(GBK("  采集记录中有 ") + Text(dropped) +
                              GBK(" 处损坏，已丢弃；这些宝贝将重新下载，共需下载 ") +
                              Text(total - run->resumed_) + GBK(" 个宝贝")));
  if (strays > 0)
    setup.log->Append(
        LogLine(GBK("  已删除上次未完成的宝贝留下的图片 ") + Text(strays) + GBK(" 张")));
  run->itemsFinished_ = run->resumed_;
  if (run->resumed_ > 0)
    setup.log->Append(LogLine(GBK("  继续上次未完成的采集：已完成 ") + Text(run->resumed_) +
                              GBK(" 个，还剩 ") + Text(total - run->resumed_) +
                              GBK(" 个；已完成的宝贝不再下载")));
  run->setup_ = std::move(setup);
  CreateFolder(run->location_.saveDirectory + run->location_.csvBaseName);
  run->runningWorkers_ = kWorkerCount;
  current = run;
  run->setup_.view->BeginRun(run);
  // The items the journal held are already done: their rows say so before any worker reports.
  {
    std::unordered_map<std::string, const FailedItem*> failedById;
    const std::vector<FailedItem> failed = run->FailedItems();
    for (const FailedItem& item : failed) failedById.emplace(item.row.id, &item);
    for (std::size_t i = 0; i < run->workRows_.size(); ++i) {
      if (!run->journaled_[i]) continue;
      const std::string& id = run->workRows_[i].id;
      const auto at = failedById.find(id);
      if (at == failedById.end())
        run->setup_.view->ShowItemState(static_cast<int>(i) + 1, id, ItemState::kSucceeded, "", "");
      else
        run->setup_.view->ShowItemState(static_cast<int>(i) + 1, id, ItemState::kFailed,
                                        at->second->failure.reason, at->second->failure.text);
    }
  }
  {
    std::lock_guard<std::mutex> lock(run->mutex_);
    run->rate_.Start(RateMeter::Clock::now());
  }
  run->setup_.view->SetPauseCaption(GBK("暂停"));  // a run stopped while held left "继续"
  // Before the workers: a run with nothing to fetch can end, and say so, before they return.
  run->setup_.view->SetRunning(true);
  const auto onThreads = [](const std::shared_ptr<CollectionRun>& shared) {
    for (int w = 1; w <= kWorkerCount; ++w) StartDetachedThread([shared, w] { Worker(shared, w); });
  };
  if (!oneLoop) {
    onThreads(run);
    return StartRunResult::kStarted;
  }
  StartDetachedThread([run, onThreads] {
    std::vector<std::function<void()>> workers;
    for (int w = 1; w <= kWorkerCount; ++w) workers.emplace_back([run, w] { Worker(run, w); });
    if (!RunOnTransferLoop(std::move(workers))) onThreads(run);
  });
  return StartRunResult::kStarted;
}

void RunControl::PauseOrResume(CollectionRun& run) {
  const bool resume = run.pauseCaptionResume_;
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    run.held_ = !resume;
    run.changed_.notify_all();
  }
  run.pauseCaptionResume_ = !resume;
  run.setup_.view->SetPauseCaption(resume ? GBK("暂停") : GBK("继续"));
}

void RunControl::Stop(CollectionRun& run) {
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    run.stopRequested_ = true;
    run.changed_.notify_all();
  }
  if (run.setup_.view) run.setup_.view->SetRunning(false);
}

bool RunControl::WaitForEnd(CollectionRun& run, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(run.mutex_);
  return run.changed_.wait_for(lock, timeout, [&run] { return run.runningWorkers_ == 0; });
}

void RunControl::Worker(std::shared_ptr<CollectionRun> runPtr, int w) {
  CollectionRun& run = *runPtr;
  const RunSetup& s = run.setup_;
  XmlDocument doc;
  DescriptionMatchers matchers;
  PairSelector pairs(s.credentialPool);
  const std::function<bool()> stop = [&run] { return run.stopRequested_.load(); };

  WorkerContext ctx;
  ctx.worker = w;
  ctx.log = s.log.get();
  ctx.settings = &s.settings;
  ctx.checkpoint = [&run] { return Checkpoint(run); };
  ctx.stopRequested = stop;
  ctx.download = s.download;
  // With more than one picture at a time, the item's pictures are downloaded ahead of the
  // worker by threads of its own; they end before the worker leaves the run.
  std::unique_ptr<PictureFetcher> fetcher;
  if (s.settings.parallelPictures > 1)
    fetcher = std::make_unique<PictureFetcher>(
        s.download, stop, [&run] { return WaitWhileHeld(run); }, s.settings.parallelPictures);
  ctx.fetcher = fetcher.get();
  ctx.saveDirectory = run.location_.saveDirectory;
  ctx.csvBaseName = run.location_.csvBaseName;
  ctx.earlier = s.earlier.get();
  // Counted per item first, so the journal knows each item's share.
  std::atomic<int> itemPicturesFailed{0};
  std::vector<std::string> itemPictures;
  ctx.picturesFailed = &itemPicturesFailed;
  ctx.savedPictures = &itemPictures;
  std::vector<ManifestPicture> itemDescriptionPictures;
  ctx.descriptionPictures = &itemDescriptionPictures;
  const std::string& saveDirectory = run.location_.saveDirectory;
  const std::string* noting = nullptr;  // the id of the item under way
  const auto relative = [&saveDirectory](const std::string& path) {
    return path.compare(0, saveDirectory.size(), saveDirectory) == 0
               ? path.substr(saveDirectory.size())
               : path;
  };
  ctx.beforePictureWrite = [&](const std::string& path) {
    if (noting) run.journal_->NotePicture(*noting, relative(path));
  };

  const std::string who = GBK("线程：") + Text(w);
  const int N = run.itemTotal_;
  int n = 0;
  bool answered = false;  // the last request brought a body
  std::string failure;    // why it brought none, when the fetch says
  // Requests one address after the checkpoint and loads the body; false when stopped.
  auto request = [&](const CredentialPair* pair, std::string_view itemId) {
    if (!ctx.Continue()) return false;
    std::string body;
    if (pair && IsDigitsId(itemId))
      body = s.fetchWithFailure ? s.fetchWithFailure(s.itemGetUrl(itemId, *pair), stop, &failure)
                                : s.fetchPage(s.itemGetUrl(itemId, *pair), stop);
    if (run.stopRequested_) return false;
    answered = !body.empty();
    doc.LoadText(UpToNul(body));
    return true;
  };

  bool stopped = false;
  while (!stopped) {
    {
      std::lock_guard<std::mutex> lock(run.mutex_);
      // Items the journal already holds are passed over.
      while (run.nextItemNumber_ < run.itemTotal_ &&
             run.journaled_[static_cast<std::size_t>(run.nextItemNumber_)])
        ++run.nextItemNumber_;
      if (run.nextItemNumber_ >= run.itemTotal_) break;
      n = ++run.nextItemNumber_;
    }
    itemPicturesFailed = 0;
    itemPictures.clear();
    itemDescriptionPictures.clear();
    // The row as the run started with it; only the workers read the copy, and none writes it.
    const ItemRow& claimed = run.workRows_[static_cast<std::size_t>(n - 1)];
    const std::string& itemId = claimed.id;
    noting = &itemId;
    const std::string& title = claimed.title;
    const std::string of = Text(n) + "/" + Text(N);
    if (!run.stopRequested_) s.view->ShowItemState(n, itemId, ItemState::kCollecting, "", "");
    if (!ctx.Log(who + GBK("  开始下载 第：") + of + GBK(" 个宝贝:") + title)) break;
    // Only digits go to the gateway: any other id could add to or cut the signed query. Such a
    // row is not requested and so fails like an item without an answer.
    if (!IsDigitsId(itemId) &&
        !ctx.Log(GBK("  ") + who + GBK("  第") + Text(n) + GBK("个宝贝的ID不是数字，不发送请求：") +
                 LogExcerpt(itemId)))
      break;

    const bool havePairs = pairs.PoolSize() > 0;
    failure.clear();
    if (!request(havePairs ? &pairs.ForNewItem() : nullptr, itemId)) break;
    while (havePairs && !doc.GetText("@1/msg").empty()) {
      const CredentialPair& pair = pairs.ForRetry();
      failure.clear();
      if (!request(&pair, itemId)) {
        stopped = true;
        break;
      }
      if (!ctx.Log(who + GBK("  第") + Text(n) + GBK("个宝贝下载失败！正在重试！"))) {
        stopped = true;
        break;
      }
      if (!pairs.MayRetry()) {
        if (!doc.GetText("@1/msg").empty() &&
            !ctx.Log(who + GBK("  第") + Text(n) +
                     GBK("个宝贝下载失败！####################请联系工具开始页下方的在线客服！")))
          stopped = true;
        break;
      }
    }
    if (stopped) break;

    ItemRecord record;
    if (!AssembleItemRecord(doc, ctx, n, N, record, answered, failure)) break;
    if (!IsDigitsId(itemId)) record.failure = PlainReason(GBK("宝贝ID不是数字"));
    // What the manifest keeps of the item, taken before any picture step changes the record,
    // and how it stands against the earlier package.
    ComparedItem compared;
    const ManifestItem* before = nullptr;
    if (record.makesRow) {
      compared.item = ManifestItemOf(record, doc, itemId, s.settings.layout, s.tmallHost);
      compared.item.address = claimed.address;
      if (s.earlier) {
        before = s.earlier->Find(itemId);
        if (before) compared.changes = ItemChanges(*before, compared.item);
        compared.kind = !before                    ? ItemComparison::kNew
                        : compared.changes.empty() ? ItemComparison::kUnchanged
                                                   : ItemComparison::kChanged;
      }
    }
    // An unchanged item keeps the earlier package's row and pictures: nothing is downloaded.
    const bool unchanged = compared.kind == ItemComparison::kUnchanged;
    if (unchanged) {
      compared.item.pictures = before->pictures;
      compared.item.descriptionPictures = before->descriptionPictures;
      if (!ctx.Log(GBK("  第") + Text(n) +
                   GBK("个宝贝与上次的数据包相同，不下载图片，不写入数据包")))
        break;
    }
    // An item that makes no row (no item in the answer, or a price that is no price) saves no
    // pictures either.
    if (record.makesRow && !unchanged && s.settings.downloadDescriptionPictures &&
        !ProcessDescriptionPictures(record, itemId, ctx, n, N, matchers))
      break;
    if (record.makesRow && !unchanged && !DownloadItemPictures(record, doc, itemId, ctx, n, N))
      break;
    if (fetcher) fetcher->Drop();
    JournalItem entry;
    entry.itemId = itemId;
    entry.itemNumber = n;
    entry.succeeded = record.makesRow;
    if (record.makesRow && !unchanged) {
      entry.row = FormatPackageRow(record, itemId, s.settings.layout, s.tmallHost);
      SetPictureFiles(compared.item, record.pictures,
                      ctx.PictureFolder() + std::string(kPathSeparatorText));
      compared.item.descriptionPictures = itemDescriptionPictures;
    }
    if (record.makesRow) entry.comparison = ComparedItemBytes(compared);
    std::string().swap(record.desc);
    entry.picturesFailed = itemPicturesFailed.load();
    if (!record.makesRow) entry.failure = record.failure;
    for (const std::string& path : itemPictures) entry.pictures.push_back(relative(path));
    if (run.stopRequested_) break;
    // The item is finished once its entry is in the journal; one that cannot be written is
    // kept for the package all the same, and the run goes on.
    if (!run.journal_->Append(entry) &&
        !ctx.Log(GBK("  记录文件写入失败：") + run.journal_->Path()))
      break;
    run.picturesFailed_ += entry.picturesFailed;
    run.picturesSaved_ += static_cast<int>(entry.pictures.size());
    if (record.makesRow) {
      std::lock_guard<std::mutex> lock(run.mutex_);
      ++run.successCount_;
    } else {
      AddFailedItem(run, n, claimed, record.failure);
    }
    // Counted before its line, so a progress display refreshed by the line already shows it.
    const int itemsDone = ++run.itemsFinished_;
    {
      std::lock_guard<std::mutex> lock(run.mutex_);
      run.rate_.Count(RateMeter::Clock::now());
    }
    if (!run.stopRequested_) {
      s.view->ShowItemState(n, itemId, record.makesRow ? ItemState::kSucceeded : ItemState::kFailed,
                            record.failure.reason, record.failure.text);
      s.view->ShowProgress(itemsDone, N);
    }
    if (!ctx.Log(std::string(" ") + who + GBK(" 第：") + of + GBK(" 个宝贝 下载完成！"))) break;
  }

  ctx.fetcher = nullptr;
  fetcher.reset();  // its downloads under way end (a stopped run's abandoned) before it leaves
  bool last = false;
  if (!run.stopRequested_) {
    std::lock_guard<std::mutex> lock(run.mutex_);
    last = ++run.finishedWorkers_ == kWorkerCount;
  }
  // A last worker that claimed no item (every item was taken by others, or was in the journal
  // already) counts the run's items as done.
  if (last) Finish(run, n > 0 ? n : run.itemTotal_, w);
  Leave(run);
}

void RunControl::Finish(CollectionRun& run, int lastItemNumber, int w) {
  const RunSetup& s = run.setup_;
  int total, succeeded, failed;
  std::string failedIds;
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    run.failureCount_ = run.itemTotal_ - run.successCount_;
    total = run.itemTotal_;
    succeeded = run.successCount_;
    failed = run.failureCount_;
    for (const FailedItem& item : run.failedItems_)
      failedIds += (failedIds.empty() ? "" : " ") + OneLine(item.row.id);
  }
  auto log = [&run, &s](const std::string& message) {
    if (!Checkpoint(run)) return false;
    s.log->Append(LogLine(message));
    return true;
  };
  const std::string counts = std::string(" ") + GBK("线程：") + Text(w) + GBK(" 第：") +
                             Text(lastItemNumber) + "/" + Text(total) +
                             GBK(" 个宝贝 下载完成！成功： ") + Text(succeeded) + GBK(" 失败：") +
                             Text(failed);
  const std::string& path = s.savePath;
  // A run whose pictures failed must not read like a clean one.
  const std::string picturesLine =
      GBK("  下载失败的图片： ") + Text(run.picturesFailed_.load()) + GBK(" 张");
  if (succeeded == 0) {
    // A package of the header alone would replace a good one from an earlier run.
    if (!log(counts) || !log(picturesLine)) return;
    const bool olderKept = FileExists(path);
    {
      std::lock_guard<std::mutex> lock(run.mutex_);
      run.finished_ = true;
      run.nothingCollected_ = true;
      run.olderPackageKept_ = olderKept;
      run.packagePath_ = path;
    }
    log(GBK("  没有采集到任何宝贝，未生成数据包"));
    if (olderKept) log(GBK("  原有的数据包未被替换：") + path);
    if (!failedIds.empty()) log(GBK("  下载失败的宝贝ID：") + failedIds);
    // A batch's failed items are still written down, so they can be tried again.
    if (s.failedListWithoutPackage) {
      const std::string listLine = WriteFailedList(run, path);
      if (!listLine.empty()) log(listLine);
    }
    // The run is over: a journal of nothing collected would only hold the next run back.
    if (!s.keepJournal && run.Snapshot().failedListWritten) run.journal_->Remove();
    if (run.stopRequested_) return;
    s.view->ReportNothingCollected(path, olderKept);
    s.view->SetRunning(false);
    return;
  }
  const RunComparison comparison = CompareRun(*run.journal_, run.workRows_, s);
  NoteComparison(run, comparison);
  // Compared with an earlier package and nothing new or changed: no package, the earlier one
  // stays what the user has.
  if (s.earlier && comparison.added == 0 && comparison.changed.empty()) {
    if (!log(counts) || !log(picturesLine) || !Checkpoint(run)) return;
    {
      std::lock_guard<std::mutex> lock(run.mutex_);
      run.finished_ = true;
      run.noChange_ = true;
      run.packagePath_ = path;
    }
    log(comparison.gone.empty() ? GBK("  与上次相比没有变化，未生成数据包")
                                : GBK("  没有新增或有变化的宝贝，未生成数据包"));
    for (const std::string& line : WriteCompanions(run, path, comparison, false)) log(line);
    const std::string listLine = WriteFailedList(run, path);
    if (!listLine.empty()) log(listLine);
    if (!failedIds.empty()) log(GBK("  下载失败的宝贝ID：") + failedIds);
    // Kept, marked done, when some item failed: a retry of the failed items goes on from it.
    if (!s.keepJournal && run.Snapshot().failedListWritten) EndJournal(run);
    if (run.stopRequested_) return;
    s.view->ShowCompletionWindow(total, succeeded, failed);
    s.view->SetRunning(false);
    return;
  }
  // A retry that made no item succeed leaves the package it found as it is.
  const bool unchanged = s.journal == JournalStart::kRetryFailed &&
                         succeeded == run.resumedSucceeded_ && FileExists(path);
  if (!log(counts + (unchanged ? std::string() : GBK(" 正在写文件..."))) || !log(picturesLine))
    return;
  if (!Checkpoint(run)) return;
  // No worker appends any more: the journal is on the disk before the package replaces
  // anything, and the package is made from it, in the list's order.
  run.journal_->Sync();
  if (unchanged) log(GBK("  重试没有新的成功宝贝，数据包保持原样：") + path);
  const bool written =
      unchanged || WritePackageFromJournal(path, *run.journal_, run.workRows_, s.settings.layout);
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    run.finished_ = true;
    run.packageWritten_ = written;
    run.packagePath_ = path;
    // The journal is kept so the work is not lost: the window offers to write the package
    // under another name.
    if (!written) run.packageKept_ = true;
  }
  if (written) {
    // The failed list before the journal goes: a kill in between leaves the journal, and the
    // next run writes both again without a request.
    const std::string listLine = WriteFailedList(run, path);
    const std::vector<std::string> companions = WriteCompanions(run, path, comparison, true);
    if (!s.keepJournal && run.Snapshot().failedListWritten) EndJournal(run);
    if (!unchanged) log(GBK(" 文件写成功！"));
    if (!listLine.empty()) log(listLine);
    for (const std::string& line : companions) log(line);
  } else {
    log(GBK(" 文件写入失败：") + path);
  }
  // Which items are missing from the package, so they can be collected again.
  if (!failedIds.empty()) log(GBK("  下载失败的宝贝ID：") + failedIds);
  // A stop that came while the file was written has restored the buttons already.
  if (run.stopRequested_) return;
  // "复制完成！" after a failed write would tell the user that the package is there.
  if (written) {
    s.view->ShowCompletionWindow(total, succeeded, failed);
  } else {
    s.view->ReportPackageWriteFailure(path);
  }
  s.view->SetRunning(false);
}

std::string RunControl::WriteFailedList(CollectionRun& run, const std::string& path) {
  std::vector<ItemRow> failedRows;
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    for (const FailedItem& item : run.failedItems_) failedRows.push_back(item.row);
  }
  const bool ok = UpdateFailedList(path, failedRows);
  const std::string listPath = FailedListPath(path);
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    run.failedListPath_ = failedRows.empty() ? std::string() : listPath;
    run.failedListWritten_ = ok;
  }
  if (!ok)
    return (failedRows.empty() ? GBK("  旧的失败列表无法删除：") : GBK("  失败列表写入失败：")) +
           listPath;
  return failedRows.empty() ? std::string() : GBK("  失败列表：") + listPath;
}

void RunControl::NoteComparison(CollectionRun& run, const RunComparison& c) {
  if (!run.setup_.earlier) return;
  std::lock_guard<std::mutex> lock(run.mutex_);
  run.compared_ = true;
  run.addedItems_ = c.added;
  run.changedItems_ = static_cast<int>(c.changed.size());
  run.unchangedItems_ = c.unchanged;
  run.goneItems_ = static_cast<int>(c.gone.size());
}

std::vector<std::string> RunControl::WriteCompanions(CollectionRun& run, const std::string& path,
                                                     const RunComparison& c, bool withManifest) {
  std::vector<std::string> lines;
  bool manifestOk = true;
  if (withManifest) {
    manifestOk = WriteManifest(ManifestPath(path), c.manifest);
    if (!manifestOk) lines.push_back(GBK("  清单文件写入失败：") + ManifestPath(path));
  }
  const bool compared = run.setup_.earlier != nullptr;
  const std::string changesPath = ChangesPath(path);
  const std::string gonePath = GonePath(path);
  const bool changesOk = UpdateCompanion(
      changesPath, [&] { return WriteFileBytes(changesPath, ChangesText(c.changed)); },
      compared && !c.changed.empty());
  const bool goneOk = UpdateCompanion(
      gonePath, [&] { return WriteListFile(gonePath, c.gone); }, compared && !c.gone.empty());
  if (compared && !c.changed.empty())
    lines.push_back((changesOk ? GBK("  变化列表：") : GBK("  变化列表写入失败：")) + changesPath);
  if (compared && !c.gone.empty())
    lines.push_back((goneOk ? GBK("  已不在列表的宝贝：") : GBK("  已不在列表的宝贝写入失败：")) +
                    gonePath);
  std::lock_guard<std::mutex> lock(run.mutex_);
  run.manifestWritten_ = manifestOk;
  run.changesWritten_ = changesOk;
  run.goneWritten_ = goneOk;
  run.changesPath_ = compared && !c.changed.empty() ? changesPath : std::string();
  run.gonePath_ = compared && !c.gone.empty() ? gonePath : std::string();
  return lines;
}

bool RunControl::WriteAgain(CollectionRun& run, const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    if (!run.packageKept_) return false;
  }
  const bool written = !path.empty() && WritePackageFromJournal(path, *run.journal_, run.workRows_,
                                                                run.setup_.settings.layout);
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    if (!written) return false;
    run.packageKept_ = false;
    run.packageWritten_ = true;
    run.packagePath_ = path;
  }
  const std::string listLine = WriteFailedList(run, path);
  const std::vector<std::string> companions =
      WriteCompanions(run, path, CompareRun(*run.journal_, run.workRows_, run.setup_), true);
  if (!run.setup_.keepJournal && run.Snapshot().failedListWritten) EndJournal(run);
  // On the window's thread, after the run: the lines go straight to the log.
  run.setup_.log->Append(LogLine(GBK(" 文件写成功！") + path));
  if (!listLine.empty()) run.setup_.log->Append(LogLine(listLine));
  for (const std::string& line : companions) run.setup_.log->Append(LogLine(line));
  return true;
}

void RunControl::DiscardKept(CollectionRun& run) {
  std::lock_guard<std::mutex> lock(run.mutex_);
  if (!run.packageKept_) return;
  run.packageKept_ = false;
  if (run.journal_ && run.runningWorkers_ == 0) run.journal_->Close();
}

}  // namespace kestrune
