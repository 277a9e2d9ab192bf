#include "cli/collect.h"

#include <thread>

#include "app/certificates.h"
#include "app/deploy_settings.h"
#include "app/run_directory.h"
#include "app/settings_file.h"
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
#include "text/files.h"
#include "text/gbk.h"
#include "text/path_checks.h"

namespace kestrune {
namespace {

void Say(std::FILE* out, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

// What the console says when the save path cannot take a package; "" when it can.
std::string SavePathRefusal(const std::string& gbkPath) {
  const std::string path = GbkToUtf8(gbkPath);
  const std::string folder = GbkToUtf8(SplitSavePath(gbkPath).saveDirectory);
  switch (CheckSavePath(gbkPath)) {
    case SavePathProblem::kNone:
      return "";
    case SavePathProblem::kRelative:
      return "保存路径必须是完整路径：" + path;
    case SavePathProblem::kNotCsv:
      return "数据包文件名必须以.csv结尾：" + path;
    case SavePathProblem::kIsFolder:
      return "保存路径是一个文件夹：" + path;
    case SavePathProblem::kNoFolder:
      return "保存的文件夹不存在：" + folder;
    case SavePathProblem::kFolderNotWritable:
      return "保存的文件夹不能写入：" + folder;
  }
  return "";
}

}  // namespace

void RequestCollectStop() { RequestStop(); }

std::string FailedListPath(const std::string& csvPath) {
  const SaveLocation at = SplitSavePath(csvPath);
  return at.saveDirectory + at.csvBaseName + ".failed.txt";
}

CollectOutcome CollectItems(const CollectRequest& request) {
  CollectOutcome outcome;
  StopSignalScope stopSignals;
  InitHttpTransport();
  std::string deployError;
  const DeploySettings deploy = LoadDeploySettings(request.runDirectory, &deployError);
  if (!deployError.empty()) {
    Say(request.logOut, GbkToUtf8(deployError));
    outcome.exitCode = kCollectBadSavePath;
    return outcome;
  }
  SetGatewayAddress(deploy.gatewayUrl);
  SetDefaultFetchTimeoutSeconds(deploy.fetchTimeoutSeconds);
  SetDefaultDownloadTimeoutSeconds(deploy.downloadTimeoutSeconds);
  auto log = std::make_shared<ConsoleLog>(request.logOut);
  ApplyCertificateSettings(deploy, log);
  struct ForgetLog {
    ~ForgetLog() { SetCertificateRefusedHandler({}); }
  } forgetLog;  // the log ends with this call

  // The settings page as loading options.ini leaves it; fixed for the whole run.
  const SettingsRecord settings = LoadSettingsFile(OptionsFilePath(request.runDirectory));
  auto copies = std::make_unique<PackageSettingsCopies>();
  copies->pictureFailureMode = settings.pictureFailureMode;
  copies->packageFormat = settings.packageFormat;

  std::string savePath = request.savePath;
  if (savePath.empty() && request.useDefaultSavePath)
    savePath = DefaultPackagePath(request.runDirectory);
  if (!savePath.empty()) savePath = AbsolutePath(savePath);
  outcome.csvPath = savePath;
  // Every item would be fetched and then the rows lost: the path is checked before anything.
  if (!savePath.empty()) {
    std::string refusal = SavePathRefusal(savePath);
    for (const std::string& own : {request.listPath, DeployFilePath(request.runDirectory),
                                   OptionsFilePath(request.runDirectory)})
      if (refusal.empty() && !own.empty() && SameFile(savePath, own))
        refusal = "数据包不能写到列表文件或配置文件上：" + GbkToUtf8(savePath);
    if (!refusal.empty()) {
      Say(request.logOut, refusal);
      outcome.exitCode = kCollectBadSavePath;
      return outcome;
    }
  }

  if (deploy.vendorBaseUrl.empty())
    Say(request.logOut,
        "vendor_base_url is not set in " + GbkToUtf8(DeployFilePath(request.runDirectory)));
  CredentialPool pool;
  if (!deploy.vendorBaseUrl.empty())
    pool = LoadCredentialPool(deploy.vendorBaseUrl, deploy.rotation, StopSignalled);
  if (StopSignalled()) {
    outcome.exitCode = kCollectStopped;
    return outcome;
  }
  if (pool.empty()) {
    Say(request.logOut, "预定信息 加载失败，请重新启动--");
    return outcome;
  }

  auto items = std::make_shared<ConsoleItemList>(request.rows);
  auto view = std::make_shared<ConsoleRunView>();
  RunSetup setup;
  setup.items = items;
  setup.log = log;
  setup.settings = std::make_shared<FixedSettingsView>(settings);
  setup.view = view;
  setup.credentialPool = pool;
  setup.savePath = savePath;
  setup.settingsCopies = copies.get();
  setup.tmallHost = deploy.tmallHost;

  std::shared_ptr<CollectionRun> run;
  switch (StartRun(run, std::move(setup))) {
    case StartRunResult::kEmptyList:
      Say(request.logOut, "宝贝列表为空：列表文件中没有可用的宝贝");
      return outcome;
    case StartRunResult::kNoSavePath:
      Say(request.logOut, "请检查保存的文件名是否正确！");
      return outcome;
    case StartRunResult::kSavePathUnusable:
      // Checked above already; the folder changed in between.
      Say(request.logOut, SavePathRefusal(savePath));
      outcome.exitCode = kCollectBadSavePath;
      return outcome;
    case StartRunResult::kTooManyRows:
      Say(request.logOut, "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！");
      return outcome;
    case StartRunResult::kStarted:
      break;
  }
  log->SetItemTotal(run->Snapshot().total);

  bool stopped = false;
  while (!WaitForRunEnd(*run, std::chrono::milliseconds(50))) {
    if (StopSignalled() && !stopped) {
      stopped = true;
      StopRun(*run);
    }
  }
  log->Finish();
  // The copies are read by the workers; they have all ended now.
  copies.reset();
  const RunSnapshot end = run->Snapshot();
  const std::vector<FailedItem> failedItems = run->FailedItems();
  outcome.packageWritten = end.packageWritten;
  outcome.total = end.total;
  outcome.succeeded = end.succeeded;
  outcome.failed = end.failed;
  // A stop that came once the package was on disk leaves the package the result.
  if (!outcome.packageWritten && (stopped || end.stopped || !end.ended)) {
    Say(request.logOut, "已停止");
    outcome.exitCode = kCollectStopped;
    return outcome;
  }
  Say(request.resultOut, "下载总数： " + std::to_string(outcome.total));
  Say(request.resultOut, "成功下载： " + std::to_string(outcome.succeeded));
  Say(request.resultOut, "下载失败： " + std::to_string(outcome.failed));
  if (!failedItems.empty()) {
    std::string ids;
    for (const FailedItem& item : failedItems) {
      ids += (ids.empty() ? "" : " ") + TerminalText(item.row.id);
      outcome.failedRows.push_back(item.row);
    }
    Say(request.resultOut, "失败宝贝ID： " + ids);
  }
  if (!outcome.packageWritten) {
    Say(request.logOut, "文件写入失败：" + GbkToUtf8(savePath));
    outcome.exitCode = kCollectNoPackage;
    return outcome;
  }
  outcome.exitCode = outcome.failed == 0 ? kCollectAllSucceeded : kCollectSomeFailed;
  if (!outcome.failedRows.empty()) {
    const std::string failedList = FailedListPath(savePath);
    if (WriteListFile(failedList, outcome.failedRows)) {
      outcome.failedListPath = failedList;
      Say(request.resultOut, "失败列表： " + GbkToUtf8(failedList));
    } else {
      Say(request.logOut, "失败列表写入失败：" + GbkToUtf8(failedList));
    }
  }
  return outcome;
}

}  // namespace kestrune
