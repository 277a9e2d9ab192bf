// The run buttons and "添加到列表", wired to the engine's run controller and to discovery.
#include <QLineEdit>
#include <QPushButton>

#include "app/write_leftovers.h"
#include "engine/run_controller.h"
#include "platform/detached_thread.h"
#include "shell/collect_page.h"
#include "shell/gui_gate.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/qt_text.h"
#include "shell/user_dialogs.h"
#include "text/clock.h"
#include "text/gbk.h"
#include "text/text_search.h"

#include "discovery/add_to_list.h"
#include "discovery/address_rules.h"

namespace kestrune {
namespace {

// The log of one run. A line a worker sent just before "停止" is handled after the click; it is
// dropped, so that nothing of the stopped run follows "已停止".
// It also keeps the context alive for as long as the run holds its setup: the workers read the
// settings copies that live inside it.
class RunLog : public OperationLog {
 public:
  RunLog(std::shared_ptr<GuiGate> gate, std::shared_ptr<OperationLog> log,
         std::shared_ptr<ShellContext> context)
      : gate_(std::move(gate)), log_(std::move(log)), context_(std::move(context)) {}
  void Append(const std::string& line) override {
    gate_->Run([&] {
      const std::shared_ptr<CollectionRun> run = run_.lock();
      if (!run || !run->StopRequested()) log_->Append(line);
    });
  }
  std::weak_ptr<CollectionRun> run_;  // window thread only; set once the run has started

 private:
  std::shared_ptr<GuiGate> gate_;
  std::shared_ptr<OperationLog> log_;
  std::shared_ptr<ShellContext> context_;
};

}  // namespace

void CollectPage::OnGenerateClicked() {
  // Settings a run cannot use are refused before any request; an empty list does nothing.
  if (itemListView_->RowCount() > 0 && runSettingsCheck_ && !runSettingsCheck_()) return;
  auto runLog = std::make_shared<RunLog>(gate_, log_, context_);
  RunSetup setup;
  setup.items = itemList_;
  setup.log = runLog;
  setup.settings = settings_;
  setup.view = runView_;
  setup.credentialPool = State().credentialPool;
  // Read once: the picture folder and the CSV of this run both come from this text.
  setup.savePath = ToGbk(savePathBox_->text());
  setup.settingsCopies = &State().settingsCopies;
  setup.gatewayUrl = Context().deploy.gatewayUrl;
  setup.tmallHost = Context().deploy.tmallHost;
  setup.fetchTimeoutSeconds = Context().deploy.fetchTimeoutSeconds;
  setup.downloadTimeoutSeconds = Context().deploy.downloadTimeoutSeconds;
  RemovePackageLeftovers(setup.savePath);
  switch (StartRun(State().collectionRun, std::move(setup))) {
    case StartRunResult::kNoSavePath:
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kCheckSaveFileName);
      break;
    case StartRunResult::kSavePathUnusable:
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kSavePathUnusable);
      break;
    case StartRunResult::kTooManyRows:
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kTooManyItems);
      break;
    case StartRunResult::kStarted:
      runLog->run_ = State().collectionRun;
      break;
    case StartRunResult::kEmptyList:
      break;
  }
}

void CollectPage::OnPauseClicked() {
  const std::shared_ptr<CollectionRun>& run = State().collectionRun;
  if (run && run->Setup().view) PauseOrResume(*run);
}

void CollectPage::OnStopClicked() {
  const std::shared_ptr<CollectionRun>& run = State().collectionRun;
  if (run && run->Setup().view) {
    StopRun(*run);
    log_->Append(LogLine(GBK("  已停止")));
  }
  SetRunning(false);
}

void CollectPage::OnAddToListClicked() {
  // A second click while the pages of the first are still read would add the shop twice.
  if (addingToList_ || Crawling()) return;
  AddToListParams params;
  params.address = ToGbk(addressBox_->text());
  params.modeWord = State().collectionMode;
  params.hosts.itemHost = Context().deploy.itemHost;
  params.hosts.tmallHost = Context().deploy.tmallHost;
  params.fetchTimeoutSeconds = Context().deploy.fetchTimeoutSeconds;
  // Crawler threads follow a later mode switch; the mode word lives on the window's thread.
  params.liveModeWord = [gate = gate_, context = context_] {
    return gate->Call([&] { return context->state.collectionMode; }, std::string());
  };
  AddToListPorts ports{itemList_, log_};

  // The fetch may take up to the time-out: it runs off the window's thread, which stays free,
  // and the log and the status bar say that it is under way.
  if (params.modeWord == SingleItemModeWord() && !Trim(params.address).empty())
    log_->Append(LogLine(GBK("  正在读取宝贝页面...")));
  // The focus stays in the address box: the disabled button would pass it on to the save-path
  // box with its text selected, and the next key would replace the save path.
  addressBox_->setFocus(Qt::OtherFocusReason);
  addingToList_ = true;
  addButton_->setEnabled(false);
  RefreshProgress();
  StartDetachedThread([params = std::move(params), ports = std::move(ports),
                       discovery = State().discovery, gate = gate_, page = this] {
    AddToListResult result = AddToList(params, ports, discovery);
    gate->Run([&] { page->AddToListDone(result.crawl); });
    // Off the window's thread: the crawl's fetches are bounded, so this wait ends.
    if (result.crawl) {
      result.crawl->Wait();
      gate->Run([&] { page->CrawlEnded(); });
    }
  });
}

void CollectPage::AddToListDone(std::shared_ptr<CrawlerThreads> crawl) {
  addingToList_ = false;
  if (crawl) lastCrawl_ = std::move(crawl);
  addButton_->setEnabled(!Crawling());
  // Unless the user has put the focus elsewhere meanwhile, the next address goes in here.
  QWidget* focus = window()->focusWidget();
  if (!focus || focus == addButton_) addressBox_->setFocus(Qt::OtherFocusReason);
  RefreshProgress();
  emit AddToListFinished();
}

void CollectPage::CrawlEnded() {
  addButton_->setEnabled(!addingToList_ && !Crawling());
  RefreshProgress();
}

bool CollectPage::Crawling() const { return lastCrawl_ && !lastCrawl_->Finished(); }

}  // namespace kestrune
