// The run buttons and "添加到列表", wired to the engine's run controller and to discovery.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/collection_session.h"
#include "app/unfinished_runs.h"
#include "engine/memory_item_list.h"
#include "engine/run_controller.h"
#include "platform/detached_thread.h"
#include "platform/files.h"
#include "shell/collect_page.h"
#include "shell/gui_gate.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/qt_text.h"
#include "shell/run_observer.h"
#include "shell/user_dialogs.h"
#include "text/clock.h"
#include "text/gbk.h"
#include "text/text_search.h"

#include "discovery/add_to_list.h"
#include "discovery/address_rules.h"

namespace kestrune {

RunObserver::RunObserver(std::shared_ptr<GuiGate> gate, CollectPage* page)
    : gate_(std::move(gate)), page_(page) {}

void RunObserver::LogLine(const std::string& line) {
  gate_->Run([&] {
    const std::shared_ptr<CollectionSession> session = session_.lock();
    if (!session || !session->StopRequested()) page_->AppendLog(line);
  });
}

void RunObserver::Running(bool running) {
  gate_->Run([&] { page_->SetRunning(running); });
}

void RunObserver::PauseCaption(const std::string& caption) {
  gate_->Run([&] { page_->SetPauseCaption(ToQString(caption)); });
}

void RunObserver::Progress(int, int) {
  gate_->Run([&] { page_->RefreshProgress(); });
}

void RunObserver::ItemStateChanged(int, const std::string& itemId, ItemState state,
                                   const std::string&, const std::string& reasonText) {
  gate_->Run([&] {
    const std::shared_ptr<CollectionSession> session = session_.lock();
    if (!session || !session->StopRequested()) page_->ShowItemState(itemId, state, reasonText);
  });
}

void CollectPage::ShowItemState(const std::string& itemId, ItemState state,
                                const std::string& reasonText) {
  itemListView_->Rows()->SetItemState(itemId, state, reasonText);
}

std::pair<int, int> CollectPage::BatchPosition() const {
  if (!batches_) return {0, 0};
  return {batches_->current, batches_->count};
}

void RunObserver::Finished(const SessionOutcome& outcome) {
  gate_->Run([&] { page_->RunFinished(outcome); });
}

void CollectPage::OnGenerateClicked() {
  // An empty list does nothing; settings a run cannot use are refused before any request.
  if (itemListView_->RowCount() == 0) return;
  // A run just stopped, or just finished (its completion window may open before its last worker
  // has ended), lets go of its journal once its workers have ended, a moment later: the new run
  // starts then, instead of being refused as a second run at the same package.
  if (const std::shared_ptr<CollectionSession>& previous = State().collection;
      previous && !previous->Ended() && (previous->StopRequested() || !RunGoing())) {
    QTimer::singleShot(10, this, [this] { OnGenerateClicked(); });
    return;
  }
  EndBatchJournalsOnceFree();
  std::optional<SettingsRecord> settings = runSettings_ ? runSettings_() : SettingsRecord();
  if (!settings) return;
  batches_.reset();
  // Read once: the picture folder and the CSV of this run both come from this text.
  std::string savePath = ToGbk(savePathBox_->text());
  if (itemListView_->RowCount() > batchRows_ && !savePath.empty() &&
      OfferBatches(*settings, savePath))
    return;
  if (!savePath.empty() && !ConfirmReplacing(savePath, 0)) return;
  SessionRequest request;
  request.items = itemList_;
  request.savePath = savePath;
  request.settings = std::move(*settings);
  request.deploy = Context().deploy;
  request.credentials = State().credentialPool;
  // Compared with an earlier package: one that cannot be compared with is said before anything
  // is asked, with "重新采集全部" one click away.
  if (compareBox_->isChecked()) {
    if (sinceBox_->text().trimmed().isEmpty()) ProposeEarlierPackage();
    const std::string since = ToGbk(sinceBox_->text().trimmed());
    if (since.empty()) {
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kNoEarlierPackage);
      return;
    }
    request.since = AbsolutePath(since);
    const SessionStartResult check = CollectionSession::CheckSince(request);
    if (!check.started()) {
      const QString text = QString::fromUtf8(SinceRefusalText(check, savePath).c_str()) +
                           QLatin1Char('\n') + QString::fromUtf8(messages::kCompareRefusedQuestion);
      const int answer = UserDialogs::Choose(window(), messages::kTitleNotice, text,
                                             {messages::kCollectAll, messages::kCancelCollectAll});
      if (answer != 0) return;
      request.since.clear();
      compareBox_->setChecked(false);
    }
  }
  const std::string since = request.since;
  // An unfinished run of this save path: going on with it, starting again or neither.
  const JournalFinding found = CollectionSession::FindJournal(request);
  switch (found.match) {
    case JournalMatch::kNone:
    case JournalMatch::kNotJournal:  // the run refuses it, naming it
      break;
    case JournalMatch::kSameRun: {
      const QString text =
          QString::fromUtf8(messages::kUnfinishedRun) + ToQString(JournalPath(request.savePath)) +
          QLatin1Char('\n') +
          QString::fromUtf8(messages::kUnfinishedRunCounts).arg(found.done).arg(found.left) +
          QLatin1Char('\n') + QString::fromUtf8(messages::kUnfinishedRunQuestion);
      const int answer = UserDialogs::Choose(
          window(), messages::kTitleNotice, text,
          {messages::kContinueRun, messages::kRestartRun, messages::kCancelRun});
      if (answer == 2) return;
      request.journal = answer == 0 ? JournalStart::kResume : JournalStart::kNew;
      break;
    }
    case JournalMatch::kOtherRun: {
      const QString text = QString::fromUtf8(messages::kOtherRunsJournal) +
                           ToQString(JournalPath(request.savePath)) + QLatin1Char('\n') +
                           QString::fromUtf8(messages::kOtherRunsJournalQuestion);
      if (!UserDialogs::Ask(window(), messages::kTitleNotice, text)) return;
      request.journal = JournalStart::kNew;
      break;
    }
  }
  if (StartCollection(std::move(request))) runSince_ = since;
}

void CollectPage::RetryFailed(const std::string& savePath) {
  if (RunGoing()) return;
  // The run that wrote the package lets go of its journal once its last worker has ended, a
  // moment after its completion window opened.
  if (const std::shared_ptr<CollectionSession>& previous = State().collection;
      previous && !previous->Ended()) {
    QTimer::singleShot(10, this, [this, savePath] { RetryFailed(savePath); });
    return;
  }
  EndBatchJournalsOnceFree();
  std::vector<ItemRow> rows;
  // A list collected in batches: each batch whose journal was kept is retried in turn.
  int count = 0;
  std::vector<CollectionBatch> plan;
  if (!JournalRows(JournalPath(savePath), rows) || rows.empty())
    plan = RetryBatches(savePath, count);
  if (rows.empty() && plan.empty()) {
    UserDialogs::Inform(window(), messages::kTitleNotice,
                        QString::fromUtf8(messages::kNothingToRetry) + ToQString(savePath));
    return;
  }
  std::optional<SettingsRecord> settings = runSettings_ ? runSettings_() : SettingsRecord();
  if (!settings) return;
  batches_.reset();
  if (!plan.empty()) {
    Batches batches;
    batches.settings = std::move(*settings);
    batches.savePath = savePath;
    batches.count = count;
    batches.retry = true;
    for (CollectionBatch& batch : plan) {
      batches.packages.push_back(batch.savePath);
      batches.left.push_back(std::move(batch));
    }
    batches_ = std::move(batches);
    StartNextBatch();
    return;
  }
  SessionRequest request;
  request.items = std::make_shared<MemoryItemList>(std::move(rows));
  request.savePath = savePath;
  request.settings = std::move(*settings);
  request.deploy = Context().deploy;
  request.credentials = State().credentialPool;
  request.journal = JournalStart::kRetryFailed;
  // The comparison the run was made with: its journal names it.
  request.since = CollectionSession::JournalSince(request);
  if (request.since.empty() && lastOutcome_.packagePath == savePath) request.since = runSince_;
  const std::string since = request.since;
  if (StartCollection(std::move(request))) runSince_ = since;
}

bool CollectPage::OfferBatches(const SettingsRecord& settings, const std::string& savePath) {
  std::vector<ItemRow> rows;
  rows.reserve(static_cast<std::size_t>(itemList_->RowCount()));
  for (int row = 0; row < itemList_->RowCount(); ++row)
    rows.push_back(
        {itemList_->Cell(row, ItemColumn::kTitle), itemList_->Cell(row, ItemColumn::kPrice),
         itemList_->Cell(row, ItemColumn::kAddress), itemList_->Cell(row, ItemColumn::kId)});
  // Batches only when the rows a run would take are more than one run holds.
  std::vector<CollectionBatch> plan = PlanBatches(rows, savePath, batchRows_);
  if (plan.size() < 2) return false;
  // A comparison is one run over the whole list (each batch would count the others' items as
  // gone): said before the batches are offered, with collecting everything one click away.
  if (compareBox_->isChecked()) {
    const QString text = QString::fromUtf8(messages::kCompareNotInBatches).arg(batchRows_) +
                         QLatin1Char('\n') + QString::fromUtf8(messages::kCompareRefusedQuestion);
    if (UserDialogs::Choose(window(), messages::kTitleNotice, text,
                            {messages::kCollectAll, messages::kCancelCollectAll}) != 0)
      return true;
    compareBox_->setChecked(false);
  }
  const QString question =
      QString::fromUtf8(messages::kBatchesQuestion)
          .arg(rows.size())
          .arg(plan.size())
          .arg(ToQString(plan.front().savePath), ToQString(plan.back().savePath));
  if (!UserDialogs::Ask(window(), messages::kTitleNotice, question)) {
    UserDialogs::Inform(window(), messages::kTitleNotice, messages::kTooManyItems);
    return true;
  }
  // Packages of these names, or an older run's beyond them, are asked about first.
  std::string path = savePath;
  if (!ConfirmReplacing(path, static_cast<int>(plan.size()))) return true;
  if (path != savePath) plan = PlanBatches(rows, path, batchRows_);
  Batches batches;
  batches.settings = settings;
  batches.savePath = path;
  batches.rowKeys = itemListView_->RowKeys();
  batches.count = static_cast<int>(plan.size());
  for (CollectionBatch& batch : plan) {
    batches.packages.push_back(batch.savePath);
    batches.left.push_back(std::move(batch));
  }
  batches_ = std::move(batches);
  StartNextBatch();
  return true;
}

void CollectPage::StartNextBatch() {
  if (!batches_ || batches_->left.empty()) return;
  // Once every worker of the batch before has ended: its last calls to the page (the buttons
  // set back) have been made, and none can land in the next batch's run.
  if (State().collection && !State().collection->Ended()) {
    QTimer::singleShot(10, this, [this] { StartNextBatch(); });
    return;
  }
  CollectionBatch batch = std::move(batches_->left.front());
  batches_->left.pop_front();
  batches_->current = batch.number;
  log_->Append(LogLine(GBK("  第 ") + std::to_string(batch.number) + "/" +
                       std::to_string(batches_->count) + GBK(" 批：") +
                       std::to_string(batch.rows.size()) + GBK(" 个宝贝，数据包：") +
                       batch.savePath));
  SessionRequest request;
  request.items = std::make_shared<MemoryItemList>(std::move(batch.rows));
  request.savePath = batch.savePath;
  request.settings = batches_->settings;
  request.deploy = Context().deploy;
  request.credentials = State().credentialPool;
  // A batch's journal of the same rows is gone on with (the rerun after a crash); every
  // journal stays until the last batch is written (and then for a retry, when some item failed).
  request.keepJournal = true;
  if (batches_->retry) request.journal = JournalStart::kRetryFailed;
  request.failedListWithoutPackage = true;
  if (!StartCollection(std::move(request))) batches_.reset();
}

bool CollectPage::StartCollection(SessionRequest request) {
  const bool onTheList = request.items == itemList_;
  const std::string savePath = request.savePath;
  auto observer = std::make_shared<RunObserver>(gate_, this);
  // Every item the run takes reads "等待" until a worker reaches it (the first batch of a list
  // forgets the states of the run before; later batches keep their predecessors').
  {
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(request.items->RowCount()));
    for (int row = 0; row < request.items->RowCount(); ++row)
      ids.push_back(request.items->Cell(row, ItemColumn::kId));
    itemListView_->Rows()->BeginRunStates(ids, !batches_ || batches_->outcomes.empty());
  }
  const SessionStartResult result =
      CollectionSession::Start(std::move(request), observer, State().collection);
  if (!result.started()) itemListView_->Rows()->RestoreStatesBeforeRun();
  if (result.started()) {
    observer->Watch(State().collection);
    // Remembered until its journal goes, so a later start of the program can offer to go on.
    RememberUnfinishedRun(Context().runDirectory, savePath);
    // A run over the list has taken its rows out of it by now, in item order.
    runRowsByItem_ = onTheList;
    if (onTheList)
      runRows_ = itemListView_->RowKeys();
    else if (batches_ && batches_->left.empty())
      runRows_ = batches_->rowKeys;
    else
      runRows_.clear();
    return true;
  }
  switch (result.refusal) {
    case SessionRefusal::kNoSavePath:
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kCheckSaveFileName);
      break;
    case SessionRefusal::kSavePath:
    case SessionRefusal::kOwnFile:
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kSavePathUnusable);
      break;
    case SessionRefusal::kTooManyRows:
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kTooManyItems);
      break;
    case SessionRefusal::kOtherRunsJournal:
    case SessionRefusal::kJournalUnusable:
    case SessionRefusal::kNotJournal:
      UserDialogs::Inform(window(), messages::kTitleNotice,
                          QString::fromUtf8(result.refusal == SessionRefusal::kOtherRunsJournal
                                                ? messages::kOtherRunsJournal
                                            : result.refusal == SessionRefusal::kNotJournal
                                                ? messages::kNotJournal
                                                : messages::kJournalUnusable) +
                              ToQString(result.journalPath));
      break;
    case SessionRefusal::kPackageInUse:
      UserDialogs::Inform(window(), messages::kTitleNotice,
                          QString::fromUtf8(messages::kPackageInUse) + ToQString(savePath));
      break;
    case SessionRefusal::kNoVendor:
    case SessionRefusal::kNoCredentials:
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kCredentialLoadFailed);
      break;
    case SessionRefusal::kSinceNoManifest:
    case SessionRefusal::kSinceDamaged:
    case SessionRefusal::kSinceOtherSettings:
    case SessionRefusal::kSinceIsPackage:
      UserDialogs::Inform(window(), messages::kTitleNotice,
                          QString::fromUtf8(SinceRefusalText(result, savePath).c_str()));
      break;
    case SessionRefusal::kNone:
    case SessionRefusal::kEmptyList:
    case SessionRefusal::kSettings:  // the settings page has said why
    case SessionRefusal::kStopped:
      break;
  }
  return false;
}

void CollectPage::OnPauseClicked() {
  if (const std::shared_ptr<CollectionSession>& collection = State().collection)
    collection->PauseOrResume();
}

void CollectPage::OnStopClicked() {
  batches_.reset();  // the batches' journals stay: a later run goes on from them
  if (const std::shared_ptr<CollectionSession>& collection = State().collection) {
    collection->Stop();
    log_->Append(LogLine(GBK("  已停止")));
  }
  itemListView_->Rows()->StopRunStates();
  SetRunning(false);
}

void CollectPage::OnAddToListClicked() {
  // A second click while the pages of the first are still read would add the shop twice.
  if (addingToList_ || Crawling()) return;
  AddToListParams params;
  params.address = ToGbk(addressBox_->text());
  if (!AcceptAddress(params.address)) return;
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
