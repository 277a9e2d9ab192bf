#include "cli/collect.h"

#include <mutex>
#include <thread>

#include "app/certificates.h"
#include "app/deploy_settings.h"
#include "app/refusal_texts.h"
#include "app/run_directory.h"
#include "app/settings_file.h"
#include "app/write_leftovers.h"
#include "cli/console_ports.h"
#include "cli/stop_signals.h"
#include "engine/list_file.h"
#include "engine/run_controller.h"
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

// What the console says when the save path cannot take a package; "" when it can.
std::string SavePathRefusal(const std::string& gbkPath) {
  const SavePathProblem problem = CheckSavePath(gbkPath);
  if (problem == SavePathProblem::kNone) return "";
  const std::string shown =
      refusals::NamesFolder(problem) ? SplitSavePath(gbkPath).saveDirectory : gbkPath;
  return refusals::SavePathProblemText(problem) + GbkToUtf8(shown);
}

// The package path the run writes: the default one when none is given (and that is allowed),
// taken from the current folder when relative; "" when there is none.
std::string ResolveSavePath(const CollectRequest& request) {
  std::string savePath = request.savePath;
  if (savePath.empty() && request.useDefaultSavePath)
    savePath = DefaultPackagePath(request.runDirectory);
  if (!savePath.empty()) savePath = AbsolutePath(savePath);
  return savePath;
}

// Why the package may not go to savePath, or "": also refused when it would replace the list
// file or one of the run directory's settings files.
std::string PackagePathRefusal(const CollectRequest& request, const std::string& savePath) {
  std::string refusal = SavePathRefusal(savePath);
  for (const std::string& own : {request.listPath, DeployFilePath(request.runDirectory),
                                 OptionsFilePath(request.runDirectory)})
    if (refusal.empty() && !own.empty() && SameFile(savePath, own))
      refusal = refusals::kOwnFile + GbkToUtf8(savePath);
  return refusal;
}

// The run's log: a line that cannot be written stops the run at once, before its next step (the
// package write among them), not only at the next look at the stop flag.
class StoppingLog : public OperationLog {
 public:
  explicit StoppingLog(std::shared_ptr<ConsoleLog> log) : log_(std::move(log)) {}
  void Append(const std::string& line) override {
    log_->Append(line);
    if (OutputFailed()) StopWatchedRun();
  }
  // From now on the run is stopped by a failed line; also now, when one failed already.
  void Watch(const std::shared_ptr<CollectionRun>& run) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      run_ = run;
    }
    if (OutputFailed()) StopWatchedRun();
  }

 private:
  void StopWatchedRun() {
    std::shared_ptr<CollectionRun> run;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      run = run_.lock();
    }
    if (run) StopRun(*run);
  }
  std::shared_ptr<ConsoleLog> log_;
  std::mutex mutex_;
  std::weak_ptr<CollectionRun> run_;  // weak: the run holds this log
};

// The vendor's credential list; empty when it is not configured, cannot be had or a stop came.
CredentialPool LoadPool(const CollectRequest& request, const DeploySettings& deploy) {
  if (deploy.vendorBaseUrl.empty()) {
    Say(request.logOut,
        "vendor_base_url is not set in " + GbkToUtf8(DeployFilePath(request.runDirectory)));
    return {};
  }
  return LoadCredentialPool(deploy.vendorBaseUrl, deploy.rotation, deploy.fetchTimeoutSeconds,
                            StopSignalled);
}

std::unique_ptr<PackageSettingsCopies> CopiesOf(const SettingsRecord& settings) {
  auto copies = std::make_unique<PackageSettingsCopies>();
  copies->pictureFailureMode = settings.pictureFailureMode;
  copies->packageFormat = settings.packageFormat;
  return copies;
}

// The run over the request's rows with the console's ports and the deployment's values.
RunSetup ConsoleRunSetup(const CollectRequest& request, const DeploySettings& deploy,
                         const SettingsRecord& settings, const CredentialPool& pool,
                         std::shared_ptr<OperationLog> log, const std::string& savePath,
                         const PackageSettingsCopies* copies) {
  RunSetup setup;
  setup.items = std::make_shared<ConsoleItemList>(request.rows);
  setup.log = std::move(log);
  setup.settings = std::make_shared<FixedSettingsView>(settings);
  setup.view = std::make_shared<ConsoleRunView>();
  setup.credentialPool = pool;
  setup.savePath = savePath;
  setup.settingsCopies = copies;
  setup.gatewayUrl = deploy.gatewayUrl;
  setup.tmallHost = deploy.tmallHost;
  setup.fetchTimeoutSeconds = deploy.fetchTimeoutSeconds;
  setup.downloadTimeoutSeconds = deploy.downloadTimeoutSeconds;
  return setup;
}

// What the console says when StartRun refuses; false when the run started.
bool SayStartRefusal(const CollectRequest& request, StartRunResult result,
                     const std::string& savePath, CollectOutcome& outcome) {
  switch (result) {
    case StartRunResult::kEmptyList:
      Say(request.logOut, refusals::kEmptyList);
      return true;
    case StartRunResult::kNoSavePath:
      Say(request.logOut, refusals::kNoSavePath);
      return true;
    case StartRunResult::kSavePathUnusable:
      // Checked before the run already; the folder changed in between.
      Say(request.logOut, SavePathRefusal(savePath));
      outcome.exitCode = kCollectBadSavePath;
      return true;
    case StartRunResult::kTooManyRows:
      Say(request.logOut, refusals::kTooManyRows);
      return true;
    case StartRunResult::kStarted:
      break;
  }
  return false;
}

// Waits for the run's workers, passing a console stop on to the run; true when one came.
bool WaitForWorkers(CollectionRun& run) {
  bool stopped = false;
  while (!WaitForRunEnd(run, std::chrono::milliseconds(50))) {
    if (StopSignalled() && !stopped) {
      stopped = true;
      StopRun(run);
    }
  }
  return stopped;
}

// The run's counts into the outcome, its failed items into failedItems; the snapshot tells
// whether the end step has run and whether the run was stopped.
RunSnapshot ReadRunEnd(const CollectionRun& run, CollectOutcome& outcome,
                       std::vector<FailedItem>& failedItems) {
  RunSnapshot end = run.Snapshot();
  outcome.packageWritten = end.packageWritten;
  outcome.total = end.total;
  outcome.succeeded = end.succeeded;
  outcome.failed = end.failed;
  outcome.picturesFailed = end.picturesFailed;
  failedItems = run.FailedItems();
  return end;
}

// The three completion lines and the failed ids; the failed rows go into the outcome.
void SayCounts(const CollectRequest& request, const std::vector<FailedItem>& failedItems,
               CollectOutcome& outcome) {
  Say(request.resultOut, "下载总数： " + std::to_string(outcome.total));
  Say(request.resultOut, "成功下载： " + std::to_string(outcome.succeeded));
  Say(request.resultOut, "下载失败： " + std::to_string(outcome.failed));
  Say(request.resultOut, "图片下载失败： " + std::to_string(outcome.picturesFailed));
  if (!failedItems.empty()) {
    std::string ids;
    for (const FailedItem& item : failedItems) {
      ids += (ids.empty() ? "" : " ") + TerminalText(item.row.id);
      outcome.failedRows.push_back(item.row);
    }
    Say(request.resultOut, "失败宝贝ID： " + ids);
  }
}

// The failed list the run wrote beside the package, so its rows can be collected again.
void SayFailedList(const CollectRequest& request, const RunSnapshot& end, CollectOutcome& outcome) {
  if (end.failedListPath.empty()) return;
  if (end.failedListWritten) {
    outcome.failedListPath = end.failedListPath;
    Say(request.resultOut, "失败列表： " + GbkToUtf8(end.failedListPath));
  } else {
    Say(request.logOut, "失败列表写入失败：" + GbkToUtf8(end.failedListPath));
  }
}

// What the console says to refuse the settings file before it is read ("" when it may be): one
// that is no regular file would block the start or feed it without end.
std::string OptionsFileRefusal(const std::string& optionsPath) {
  return TerminalText(ProfileFileRefusal(optionsPath));
}

// What the console says to refuse settings a run cannot use, naming the file and the key ("" when
// usable).
std::string SettingsRefusal(const std::string& optionsPath, const SettingsRecord& settings) {
  return TerminalText(SettingsProblemText(optionsPath, CheckSettingsRecord(settings)));
}

CollectOutcome Collect(const CollectRequest& request) {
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
  const SettingsRecord settings = LoadSettingsFile(optionsPath);
  if (const std::string refusal = SettingsRefusal(optionsPath, settings); !refusal.empty()) {
    Say(request.logOut, refusal);
    outcome.exitCode = kCollectBadSavePath;
    return outcome;
  }
  auto copies = CopiesOf(settings);

  const std::string savePath = ResolveSavePath(request);
  outcome.csvPath = savePath;
  // Every item would be fetched and then the rows lost: the path is checked before anything.
  const std::string refusal =
      savePath.empty() ? refusals::kNoSavePath : PackagePathRefusal(request, savePath);
  if (!refusal.empty()) {
    Say(request.logOut, refusal);
    outcome.exitCode = kCollectBadSavePath;
    return outcome;
  }
  RemovePackageLeftovers(savePath);

  const CredentialPool pool = LoadPool(request, deploy);
  if (OutputFailed()) return outcome;
  if (StopSignalled()) {
    outcome.exitCode = kCollectStopped;
    return outcome;
  }
  if (pool.empty()) {
    Say(request.logOut, refusals::kCredentialLoadFailed);
    return outcome;
  }

  std::shared_ptr<CollectionRun> run;
  auto runLog = std::make_shared<StoppingLog>(log);
  RunSetup setup = ConsoleRunSetup(request, deploy, settings, pool, runLog, savePath, copies.get());
  if (SayStartRefusal(request, StartRun(run, std::move(setup)), savePath, outcome)) return outcome;
  runLog->Watch(run);
  log->SetItemTotal(run->Snapshot().total);
  if (request.onRunStarted) request.onRunStarted(*run);

  const bool stopped = WaitForWorkers(*run);
  log->Finish();
  // The copies are read by the workers; they have all ended now.
  copies.reset();
  std::vector<FailedItem> failedItems;
  const RunSnapshot end = ReadRunEnd(*run, outcome, failedItems);
  // A stop that came once the package was on disk leaves the package the result.
  if (!outcome.packageWritten && (stopped || end.stopped || !end.ended)) {
    Say(request.logOut, "已停止");
    outcome.exitCode = kCollectStopped;
    return outcome;
  }
  SayCounts(request, failedItems, outcome);
  // The run's log has said so ("没有采集到任何宝贝，未生成数据包", and that an older package
  // at the path was kept): an earlier good package is never replaced by an empty one.
  if (end.nothingCollected) {
    outcome.exitCode = kCollectNoPackage;
    return outcome;
  }
  if (!outcome.packageWritten) {
    Say(request.logOut, "文件写入失败：" + GbkToUtf8(savePath));
    outcome.exitCode = kCollectNoPackage;
    return outcome;
  }
  outcome.exitCode = outcome.failed == 0 ? kCollectAllSucceeded : kCollectSomeFailed;
  SayFailedList(request, end, outcome);
  return outcome;
}

}  // namespace

void RequestCollectStop() { RequestStop(); }

CollectOutcome CollectItems(const CollectRequest& request) {
  StopSignalScope stopSignals;
  CollectOutcome outcome = Collect(request);
  // Whatever the run did, its report did not reach anyone; a package on disk is whole.
  if (OutputFailed()) {
    Say(request.logOut, "the console output cannot be written; the command ends with exit code 1");
    outcome.exitCode = kCollectNoPackage;
  }
  return outcome;
}

}  // namespace kestrune
