// An unfinished run of an earlier start of the program, offered at start to go on with.
#include <QCheckBox>
#include <QLineEdit>

#include "app/collection_session.h"
#include "app/unfinished_runs.h"
#include "engine/memory_item_list.h"
#include "shell/collect_page.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "shell/qt_text.h"
#include "shell/user_dialogs.h"

namespace kestrune {

void CollectPage::OfferUnfinishedRun() {
  if (RunGoing()) return;
  const std::vector<UnfinishedRun> runs = UnfinishedRuns(Context().runDirectory);
  if (runs.empty()) return;
  const UnfinishedRun& run = runs.front();
  std::optional<SettingsRecord> settings = runSettings_ ? runSettings_() : SettingsRecord();
  if (!settings) return;
  SessionRequest request;
  request.items = std::make_shared<MemoryItemList>(run.rows);
  request.savePath = run.savePath;
  request.settings = std::move(*settings);
  request.deploy = Context().deploy;
  request.credentials = State().credentialPool;
  // A comparison goes on as one, with the earlier package its journal names.
  request.since = CollectionSession::JournalSince(request);
  const JournalFinding found = CollectionSession::FindJournal(request);
  // Made with other settings (or gone meanwhile): "生成数据包" on its list says so then.
  if (found.match != JournalMatch::kSameRun) return;
  const QString text =
      QString::fromUtf8(messages::kUnfinishedAtStart) + ToQString(run.savePath) +
      QLatin1Char('\n') +
      QString::fromUtf8(messages::kUnfinishedRunCounts).arg(found.done).arg(found.left) +
      QLatin1Char('\n') + QString::fromUtf8(messages::kUnfinishedAtStartQuestion);
  const int answer =
      UserDialogs::Choose(window(), messages::kTitleNotice, text,
                          {messages::kContinueRun, messages::kLaterRun, messages::kGiveUpRun});
  if (answer == 1) return;
  if (answer == 2) {
    if (CollectionSession::DiscardJournal(run.savePath))
      ForgetUnfinishedRun(Context().runDirectory, run.savePath);
    return;
  }
  // Its list takes the place of the list's rows (none at start), so the run goes on the list
  // as a run from "生成数据包" does.
  while (itemList_->RowCount() > 0) itemList_->RemoveRow(itemList_->RowCount() - 1);
  itemListView_->AppendRows(run.rows, ItemListView::RowSource::kListFile);
  SetSavePathText(ToQString(run.savePath));
  const std::string since = request.since;
  if (!since.empty()) sinceBox_->setText(ToQString(since));
  compareBox_->setChecked(!since.empty());
  request.items = itemList_;
  request.journal = JournalStart::kResume;
  if (StartCollection(std::move(request))) runSince_ = since;
}

}  // namespace kestrune
