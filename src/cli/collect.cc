#include "cli/collect.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/certificates.h"
#include "app/collection_session.h"
#include "app/deploy_settings.h"
#include "app/package_folder.h"
#include "app/refusal_texts.h"
#include "app/run_directory.h"
#include "app/settings_file.h"
#include "app/write_leftovers.h"
#include "cli/console_ports.h"
#include "cli/stop_signals.h"
#include "engine/list_file.h"
#include "engine/run_controller.h"
#include "engine/run_journal.h"
#include "engine/save_location.h"
#include "http/curl_http_client.h"
#include "http/fetch_page.h"
#include "http/plain_download.h"
#include "openplatform/credential_pool.h"
#include "openplatform/signing.h"
#include "platform/console.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// One line; one that cannot be written stops the command (ReportOutputFailed).
void Say(std::FILE* out, std::string_view utf8) {
  const bool written = WriteConsoleText(out, std::string(utf8) + "\n");
  if (std::fflush(out) != 0 || !written) ReportOutputFailed();
}

// The package path the run writes: the default one when none is given (and that is allowed),
// taken from the current folder when relative; "" when there is none.
std::string ResolveSavePath(const CollectRequest& request) {
  std::string savePath = request.savePath;
  if (savePath.empty() && request.useDefaultSavePath)
    savePath = DefaultPackagePath(request.packageFolder.empty() ? request.runDirectory
                                                                : request.packageFolder);
  if (!savePath.empty()) savePath = AbsolutePath(savePath);
  return savePath;
}

// The run's log on the console: a line that cannot be written stops the run at once, before
// its next step (the package write among them), not only at the next look at the stop flag.
class ConsoleObserver : public SessionObserver {
 public:
  ConsoleObserver(std::shared_ptr<ConsoleLog> log,
                  std::function<void(const std::string&)> onLogLine)
      : log_(std::move(log)), onLogLine_(std::move(onLogLine)) {}
  void LogLine(const std::string& line) override {
    if (onLogLine_) onLogLine_(line);
    log_->Append(line);
    if (OutputFailed()) StopWatched();
  }
  void Finished(const SessionOutcome&) override {}
  // From now on the session is stopped by a failed line; also now, when one failed already.
  void Watch(const std::shared_ptr<CollectionSession>& session) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session_ = session;
    }
    if (OutputFailed()) StopWatched();
  }

 private:
  void StopWatched() {
    std::shared_ptr<CollectionSession> session;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session = session_.lock();
    }
    if (session) session->Stop();
  }
  std::shared_ptr<ConsoleLog> log_;
  std::function<void(const std::string&)> onLogLine_;
  std::mutex mutex_;
  std::weak_ptr<CollectionSession> session_;  // weak: the session's run holds this observer
};

// What the console says when the session refuses to start; the exit code goes into outcome.
void SayRefusal(const CollectRequest& request, const DeploySettings& deploy,
                const SessionStartResult& result, const std::string& optionsPath,
                const std::string& savePath, CollectOutcome& outcome) {
  std::string text;
  int exitCode = kCollectNoPackage;
  switch (result.refusal) {
    case SessionRefusal::kNone:
      return;
    case SessionRefusal::kEmptyList:
      text = refusals::kEmptyList;
      break;
    case SessionRefusal::kSettings:
      text = TerminalText(SettingsProblemText(optionsPath, result.settingsProblem));
      exitCode = kCollectBadSavePath;
      break;
    case SessionRefusal::kNoSavePath:
      text = refusals::kNoSavePath;
      exitCode = kCollectBadSavePath;
      break;
    case SessionRefusal::kSavePath: {
      const SavePathProblem problem = result.savePathProblem;
      const std::string shown =
          refusals::NamesFolder(problem) ? SplitSavePath(savePath).saveDirectory : savePath;
      text = refusals::SavePathProblemText(problem) + GbkToUtf8(shown);
      exitCode = kCollectBadSavePath;
      break;
    }
    case SessionRefusal::kOwnFile:
      text = refusals::kOwnFile +
             GbkToUtf8(result.journalPath.empty() ? savePath : result.journalPath);
      exitCode = kCollectBadSavePath;
      break;
    case SessionRefusal::kTooManyRows:
      text = refusals::kTooManyRows;
      break;
    case SessionRefusal::kOtherRunsJournal:
      Say(request.logOut, refusals::kOtherRunsJournal + GbkToUtf8(result.journalPath));
      text = "collect --restart discards it and collects the list anew";
      exitCode = kCollectBadSavePath;
      break;
    case SessionRefusal::kJournalUnusable:
      text = refusals::kJournalUnusable + GbkToUtf8(result.journalPath);
      exitCode = kCollectBadSavePath;
      break;
    case SessionRefusal::kNotJournal:
      text = refusals::kNotJournal + GbkToUtf8(result.journalPath);
      exitCode = kCollectBadSavePath;
      break;
    case SessionRefusal::kPackageInUse:
      Say(request.logOut, refusals::kPackageInUse + GbkToUtf8(savePath));
      text = "its journal " + GbkToUtf8(result.journalPath) + " is held by the other run";
      exitCode = kCollectBadSavePath;
      break;
    case SessionRefusal::kNoVendor:
      Say(request.logOut,
          "vendor_base_url is not set in " + GbkToUtf8(DeployFilePath(request.runDirectory)));
      text = refusals::kCredentialLoadFailed;
      (void)deploy;
      break;
    case SessionRefusal::kNoCredentials:
      text = refusals::kCredentialLoadFailed;
      break;
    case SessionRefusal::kStopped:
      outcome.exitCode = kCollectStopped;
      return;
    case SessionRefusal::kSinceNoManifest:
    case SessionRefusal::kSinceDamaged:
    case SessionRefusal::kSinceOtherSettings:
    case SessionRefusal::kSinceIsPackage:
      text = SinceRefusalText(result, savePath);
      if (!OutputFailed()) Say(request.logOut, text);
      text = "collect without --since collects every item of the list (" +
             std::string(refusals::kCollectAllInstead) + ")";
      exitCode = kCollectBadSavePath;
      break;
  }
  if (OutputFailed()) return;
  Say(request.logOut, text);
  outcome.exitCode = exitCode;
}

// Waits for the session's workers, passing a console stop on to it; true when one came.
bool WaitForWorkers(CollectionSession& session) {
  bool stopped = false;
  while (!session.Wait(std::chrono::milliseconds(50))) {
    if (StopSignalled() && !stopped) {
      stopped = true;
      session.Stop();
    }
  }
  return stopped;
}

// A run's lines (OutcomeLines, BatchOutcomeLines), the failed items' ids after the first
// countLines lines (the counts); their rows go into the outcome. A failed list that could not be
// written is said among the log's lines.
void SayLines(const CollectRequest& request, const std::vector<std::string>& lines,
              const std::vector<FailedItem>& failedItems, CollectOutcome& outcome,
              std::size_t countLines) {
  for (std::size_t i = 0; i < lines.size() && i < countLines; ++i) Say(request.resultOut, lines[i]);
  if (!failedItems.empty()) {
    std::string ids;
    for (const FailedItem& item : failedItems) {
      ids += (ids.empty() ? "" : " ") + TerminalText(item.row.id);
      outcome.failedRows.push_back(item.row);
    }
    Say(request.resultOut, "失败宝贝ID： " + ids);
  }
  for (std::size_t i = countLines; i < lines.size(); ++i)
    Say(lines[i].find("失败列表写入失败") != std::string::npos ? request.logOut : request.resultOut,
        lines[i]);
}

// What the console says to refuse the settings file before it is read ("" when it may be): one
// that is no regular file would block the start or feed it without end.
std::string OptionsFileRefusal(const std::string& optionsPath) {
  return TerminalText(ProfileFileRefusal(optionsPath));
}

// batch: the run is one batch of several; its journal stays, and its outcome goes into *batch
// instead of onto stdout (the list's lines come once, at the end).
CollectOutcome Collect(const CollectRequest& request, SessionOutcome* batch = nullptr) {
  const bool keepJournal = batch != nullptr;
  CollectOutcome outcome;
  InitHttpTransport();
  std::string deployError;
  const DeploySettings deploy = LoadDeploySettings(request.runDirectory, &deployError);
  if (!deployError.empty()) {
    Say(request.logOut, GbkToUtf8(deployError));
    outcome.exitCode = kCollectBadSavePath;
    return outcome;
  }
  auto log = std::make_shared<ConsoleLog>(request.logOut);
  ApplyCertificateSettings(deploy, log);
  struct ForgetLog {
    ~ForgetLog() { SetCertificateRefusedHandler({}); }
  } forgetLog;  // the log ends with this call

  // The settings page as loading options.ini leaves it; fixed for the whole run. Settings the
  // run cannot use are refused before anything is asked, as "生成数据包" refuses them.
  const std::string optionsPath = OptionsFilePath(request.runDirectory);
  if (const std::string refusal = OptionsFileRefusal(optionsPath); !refusal.empty()) {
    Say(request.logOut, refusal);
    outcome.exitCode = kCollectBadSavePath;
    return outcome;
  }
  SessionRequest session;
  session.items = std::make_shared<ConsoleItemList>(request.rows);
  session.settings = LoadSettingsFile(optionsPath);
  session.deploy = deploy;
  session.stopRequested = StopSignalled;
  session.savePath = ResolveSavePath(request);
  session.journal = request.restart       ? JournalStart::kNew
                    : request.retryFailed ? JournalStart::kRetryFailed
                                          : JournalStart::kResume;
  // For measuring the journal's cost only: the run holds its items in memory instead.
  // "nosync": with the journal, its entries left to the system's cache.
  if (const char* journal = std::getenv("KESTRUNE_JOURNAL"); journal) {
    if (std::string(journal) == "off") session.journal = JournalStart::kOff;
    if (std::string(journal) == "nosync") session.journalToDisk = false;
  }
  // For measuring only: "threads" gives each of the five workers a thread of its own.
  if (const char* workers = std::getenv("KESTRUNE_WORKERS"); workers)
    session.workersOnOneThread = std::string(workers) != "threads";
  session.keepJournal = keepJournal;
  session.failedListWithoutPackage = keepJournal;  // one batch of several
  session.ownFiles = {request.listPath, DeployFilePath(request.runDirectory), optionsPath};
  if (!request.since.empty()) session.since = AbsolutePath(request.since);
  // A run that goes on (or a retry) compares with the earlier package its journal was made with.
  if (session.since.empty()) {
    session.since = CollectionSession::JournalSince(session);
    if (!session.since.empty())
      Say(request.logOut, "继续与上次的数据包比较：" + GbkToUtf8(session.since));
  }
  outcome.csvPath = session.savePath;
  const std::string savePath = session.savePath;

  auto observer = std::make_shared<ConsoleObserver>(log, request.onLogLine);
  std::shared_ptr<CollectionSession> run;
  const SessionStartResult started = CollectionSession::Start(std::move(session), observer, run);
  if (!started.started()) {
    SayRefusal(request, deploy, started, optionsPath, savePath, outcome);
    return outcome;
  }
  observer->Watch(run);
  log->SetReadout([session = std::weak_ptr<CollectionSession>(run), batch = request.batchNumber,
                   batches = request.batchCount] {
    const std::shared_ptr<CollectionSession> running = session.lock();
    if (!running) return std::string();
    RunSnapshot now = running->Snapshot();
    if (!now.active || now.ended) {
      now.perMinute = -1;
      now.secondsLeft = -1;
    }
    return ProgressText(now, batch, batches);
  });
  if (request.onRunStarted) request.onRunStarted(run->Run());
  if (const int resumed = run->Snapshot().resumed; resumed > 0) {
    log->Flush();  // the run's lines so far come before this one
    Say(request.logOut, "going on from the journal " + GbkToUtf8(run->Snapshot().journalPath) +
                            ": " + std::to_string(resumed) + " items already collected");
  }

  const bool stopped = WaitForWorkers(*run);
  log->Finish();
  const SessionOutcome end = run->Outcome();
  if (batch) *batch = end;
  auto sayOutcome = [&] {
    if (batch) {
      for (const FailedItem& item : end.failedItems) outcome.failedRows.push_back(item.row);
    } else {
      SayLines(request, OutcomeLines(end), end.failedItems, outcome, end.compared ? 8 : 4);
    }
  };
  outcome.packageWritten = end.end == SessionEnd::kWritten;
  outcome.total = end.total;
  outcome.succeeded = end.succeeded;
  outcome.failed = end.failed;
  outcome.picturesFailed = end.picturesFailed;
  // A stop that came once the package was on disk leaves the package the result.
  if (!outcome.packageWritten && (stopped || end.end == SessionEnd::kStopped)) {
    Say(request.logOut, "已停止");
    outcome.exitCode = kCollectStopped;
    return outcome;
  }
  // The run's log has said so ("没有采集到任何宝贝，未生成数据包", and that an older package
  // at the path was kept): an earlier good package is never replaced by an empty one.
  if (end.end == SessionEnd::kNothingCollected) {
    sayOutcome();
    outcome.exitCode = kCollectNoPackage;
    if (end.failedListWritten) outcome.failedListPath = end.failedListPath;
    return outcome;
  }
  // Nothing new or changed since the earlier package: no package, which is no failure.
  if (end.end == SessionEnd::kNoChange) {
    sayOutcome();
    outcome.exitCode = outcome.failed == 0 ? kCollectAllSucceeded : kCollectSomeFailed;
    if (end.failedListWritten) outcome.failedListPath = end.failedListPath;
    return outcome;
  }
  if (!outcome.packageWritten) {
    sayOutcome();
    Say(request.logOut, "文件写入失败：" + GbkToUtf8(savePath));
    outcome.exitCode = kCollectNoPackage;
    return outcome;
  }
  sayOutcome();
  outcome.exitCode = outcome.failed == 0 ? kCollectAllSucceeded : kCollectSomeFailed;
  if (end.failedListWritten) outcome.failedListPath = end.failedListPath;
  return outcome;
}

// Collects the list in batches (see CollectRequest::batches), or retries the failed items of a
// list collected so (CollectRequest::retryFailed): plan's batches of count, one summary at the end.
CollectOutcome CollectBatches(const CollectRequest& request,
                              const std::vector<CollectionBatch>& plan, int count) {
  const std::string savePath = ResolveSavePath(request);
  CollectOutcome total;
  total.csvPath = savePath;
  total.exitCode = kCollectAllSucceeded;
  bool nothingInSome = false, someWritten = false;
  std::vector<SessionOutcome> done;
  std::vector<int> numbers;
  std::vector<FailedItem> failedItems;
  // The batches done so far, summed up in one report (also when a later one ends the command).
  auto summary = [&] {
    if (done.empty()) return;
    CollectOutcome lines;
    SayLines(request, BatchOutcomeLines(done, numbers), failedItems, lines, 4);
  };
  for (const CollectionBatch& part : plan) {
    CollectRequest batch = request;
    batch.batches = false;
    batch.useDefaultSavePath = false;
    batch.savePath = part.savePath;
    batch.rows = part.rows;
    batch.batchNumber = part.number;
    batch.batchCount = count;
    Say(request.logOut, "batch " + std::to_string(part.number) + "/" + std::to_string(count) +
                            ": " + std::to_string(batch.rows.size()) + " items into " +
                            GbkToUtf8(batch.savePath));
    SessionOutcome end;
    CollectOutcome one = Collect(batch, &end);
    total.total += one.total;
    total.succeeded += one.succeeded;
    total.failed += one.failed;
    total.picturesFailed += one.picturesFailed;
    total.failedRows.insert(total.failedRows.end(), one.failedRows.begin(), one.failedRows.end());
    const bool nothing = end.end == SessionEnd::kNothingCollected && !one.packageWritten;
    if (nothing || one.packageWritten) {
      done.push_back(end);
      numbers.push_back(part.number);
      failedItems.insert(failedItems.end(), end.failedItems.begin(), end.failedItems.end());
    }
    if (nothing) {
      nothingInSome = true;  // nothing collected in this batch: the others still go
      continue;
    }
    if (!one.packageWritten) {
      summary();
      one.total = total.total;
      return one;  // stopped, refused or not written: the journals stay for the next run
    }
    someWritten = true;
    if (one.exitCode == kCollectSomeFailed) total.exitCode = kCollectSomeFailed;
  }
  // Every batch is done: the journals go, or stay for a retry of the failed items.
  std::vector<std::string> packages;
  packages.reserve(plan.size());
  for (const CollectionBatch& part : plan) packages.push_back(part.savePath);
  EndBatchJournals(packages, total.failed > 0);
  summary();
  total.packageWritten = someWritten;
  // A batch without a package (its items in its NAME-k.failed.txt) beside written ones: some
  // items failed; no package at all: as a run that collected nothing.
  if (nothingInSome) total.exitCode = someWritten ? kCollectSomeFailed : kCollectNoPackage;
  return total;
}

}  // namespace

void RequestCollectStop() { RequestStop(); }

CollectOutcome CollectItems(const CollectRequest& request) {
  StopSignalScope stopSignals;
  CollectOutcome outcome;
  if (request.retryFailed) {
    // The list is the one the journal's run was started with, or, for a list collected in
    // batches, each batch's.
    CollectRequest retry = request;
    const std::string savePath = ResolveSavePath(request);
    retry.savePath = savePath;
    if (!savePath.empty() && JournalRows(JournalPath(savePath), retry.rows) &&
        !retry.rows.empty()) {
      outcome = Collect(retry);
    } else {
      int count = 0;
      const std::vector<CollectionBatch> plan = RetryBatches(savePath, count);
      if (plan.empty()) {
        Say(request.logOut, refusals::kNothingToRetry + GbkToUtf8(savePath));
        outcome.exitCode = kCollectBadSavePath;
        return outcome;
      }
      outcome = CollectBatches(retry, plan, count);
    }
    if (OutputFailed()) {
      Say(request.logOut,
          "the console output cannot be written; the command ends with exit code 1");
      outcome.exitCode = kCollectNoPackage;
    }
    return outcome;
  }
  // Without a save path there are no batches: the run refuses the missing path.
  const std::string savePath = request.batches ? ResolveSavePath(request) : std::string();
  const std::vector<CollectionBatch> plan =
      savePath.empty() ? std::vector<CollectionBatch>()
                       : PlanBatches(request.rows, savePath, request.batchRows);
  if (plan.size() > 1) {
    const std::vector<std::string> stale =
        StaleBatchPackages(savePath, static_cast<int>(plan.size()));
    if (!stale.empty() && !request.replace) {
      for (const std::string& path : stale)
        Say(request.logOut, refusals::kStaleBatchPackage + GbkToUtf8(path));
      Say(request.logOut, "collect --replace removes them and collects the list");
      outcome.exitCode = kCollectBadSavePath;
      return outcome;
    }
    if (!RemovePackages(stale)) {
      Say(request.logOut, "文件写入失败：" + GbkToUtf8(stale.front()));
      return outcome;
    }
    if (request.restart)
      for (const CollectionBatch& batch : plan) CollectionSession::DiscardJournal(batch.savePath);
    CollectRequest batches = request;
    batches.restart = false;
    outcome = CollectBatches(batches, plan, static_cast<int>(plan.size()));
  } else {
    outcome = Collect(request);
  }
  // Whatever the run did, its report did not reach anyone; a package on disk is whole.
  if (OutputFailed()) {
    Say(request.logOut, "the console output cannot be written; the command ends with exit code 1");
    outcome.exitCode = kCollectNoPackage;
  }
  return outcome;
}

}  // namespace kestrune
