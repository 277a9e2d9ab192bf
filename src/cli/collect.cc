#include "cli/collect.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include "app/deploy_settings.h"
#include "app/run_directory.h"
#include "app/settings_file.h"
#include "cli/console_ports.h"
#include "engine/run_controller.h"
#include "engine/save_location.h"
#include "http/curl_http_client.h"
#include "http/fetch_page.h"
#include "http/plain_download.h"
#include "openplatform/credential_pool.h"
#include "openplatform/signing.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// Lock-free, so the signal handler and other threads may both set it.
std::atomic<bool> stopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) { stopSignal = true; }

void Say(std::FILE* out, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

// Restores the previous Ctrl-C handler when the collection ends.
class InterruptScope {
 public:
  InterruptScope() {
    stopSignal = false;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptScope() { sigaction(SIGINT, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

std::string AbsoluteSavePath(const std::string& gbkPath) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(NativePath(gbkPath), ec);
  if (ec) return gbkPath;
  return PathFromNative(p.lexically_normal().string());
}

}  // namespace

void RequestCollectStop() { stopSignal = true; }

CollectOutcome CollectItems(const CollectRequest& request) {
  CollectOutcome outcome;
  InterruptScope interrupts;
  InitHttpTransport();
  const DeploySettings deploy = LoadDeploySettings(request.runDirectory);
  SetGatewayAddress(deploy.gatewayUrl);
  SetDefaultFetchTimeoutSeconds(deploy.fetchTimeoutSeconds);
  SetDefaultDownloadTimeoutSeconds(deploy.downloadTimeoutSeconds);

  // The settings page as loading options.ini leaves it; fixed for the whole run.
  const SettingsRecord settings = LoadSettingsFile(OptionsFilePath(request.runDirectory));
  auto copies = std::make_unique<PackageSettingsCopies>();
  copies->pictureFailureMode = settings.pictureFailureMode;
  copies->packageFormat = settings.packageFormat;

  if (deploy.vendorBaseUrl.empty())
    Say(request.logOut,
        "vendor_base_url is not set in " + GbkToUtf8(DeployFilePath(request.runDirectory)));
  CredentialPool pool;
  if (!deploy.vendorBaseUrl.empty())
    pool = LoadCredentialPool(deploy.vendorBaseUrl, deploy.rotation,
                              [] { return stopSignal.load(); });
  if (stopSignal) {
    outcome.exitCode = 130;
    return outcome;
  }
  if (pool.empty()) {
    Say(request.logOut, "预定信息 加载失败，请重新启动--");
    return outcome;
  }

  std::string savePath = request.savePath;
  if (savePath.empty() && request.useDefaultSavePath)
    savePath = DefaultPackagePath(request.runDirectory);
  if (!savePath.empty()) savePath = AbsoluteSavePath(savePath);
  outcome.csvPath = savePath;

  auto items = std::make_shared<ConsoleItemList>(request.rows);
  auto log = std::make_shared<ConsoleLog>(request.logOut);
  auto view = std::make_shared<ConsoleRunView>();
  RunSetup setup;
  setup.items = items;
  setup.log = log;
  setup.settings = std::make_shared<FixedSettingsView>(settings);
  setup.view = view;
  setup.credentialPool = pool;
  setup.savePath = [savePath] { return savePath; };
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
    case StartRunResult::kTooManyRows:
      Say(request.logOut, "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！");
      return outcome;
    case StartRunResult::kStarted:
      break;
  }
  {
    std::lock_guard<std::mutex> lock(run->mutex);
    log->SetItemTotal(run->itemTotal);
  }

  bool stopped = false;
  while (!WaitForRunEnd(*run, std::chrono::milliseconds(50))) {
    if (stopSignal && !stopped) {
      stopped = true;
      StopRun(*run);
    }
  }
  log->Finish();
  // The copies are read by the workers; they have all ended now.
  copies.reset();
  if (stopped || run->stopRequested) {
    Say(request.logOut, "已停止");
    outcome.exitCode = 130;
    return outcome;
  }
  ConsoleRunView::Completion c = view->Result();
  outcome.total = c.total;
  outcome.succeeded = c.succeeded;
  outcome.failed = c.failed;
  Say(request.resultOut, "下载总数： " + std::to_string(c.total));
  Say(request.resultOut, "成功下载： " + std::to_string(c.succeeded));
  Say(request.resultOut, "下载失败： " + std::to_string(c.failed));
  bool written;
  {
    std::lock_guard<std::mutex> lock(run->mutex);
    written = run->packageWritten;
  }
  if (!written) Say(request.logOut, "文件写入失败：" + GbkToUtf8(savePath));
  outcome.exitCode = written ? 0 : 1;
  return outcome;
}

}  // namespace kestrune
