#include "shell/collect_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUndoStack>

#include "app/package_folder.h"
#include "engine/run_controller.h"
#include "engine/run_journal.h"
#include "engine/save_location.h"
#include "shell/form_parts.h"
#include "shell/gui_gate.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "shell/package_viewer.h"
#include "shell/progress.h"
#include "shell/qt_child.h"
#include "shell/qt_text.h"
#include "shell/user_dialogs.h"
#include "text/clock.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

const QString kItemHint = QStringLiteral("请输入宝贝地址");
const QString kListHint = QStringLiteral("请输入列表地址");
const QString kShopHint = QStringLiteral("请输入店铺地址");

QFrame* Rule(QWidget* parent, int x, int y, int w) {
  auto* rule = MakeChild<QFrame>(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(x, y, w, 2);
  return rule;
}

// A caption on its small panel ("商品地址：", "保存路径：").
QLabel* CaptionPanel(QWidget* parent, const QString& text, int x, int y) {
  auto* panel = MakeChild<QFrame>(parent);
  panel->setGeometry(x, y, 116, 30);
  auto* label = MakeChild<QLabel>(text, panel);
  label->setGeometry(0, 0, 112, 30);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

class PageLog : public OperationLog {
 public:
  PageLog(std::shared_ptr<GuiGate> gate, CollectPage* page) : gate_(std::move(gate)), page_(page) {}
  void Append(const std::string& line) override {
    gate_->Run([&] { page_->AppendLog(line); });
  }

 private:
  std::shared_ptr<GuiGate> gate_;
  CollectPage* page_;
};

// The address box's hint of a mode ("" for none chosen yet).
QString ModeHint(const std::string& mode) {
  if (mode == GBK("单品")) return kItemHint;
  if (mode == GBK("列表")) return kListHint;
  if (mode == GBK("店铺")) return kShopHint;
  return QString();
}

// The system's own form of a GBK path, as the boxes show paths.
QString ShownPath(const std::string& gbkPath) { return ToQString(gbkPath); }

// How many steps of the list's undo are kept.
constexpr int kListUndoSteps = 20;

// How many lines of the operation log the view keeps.
constexpr int kLogViewLines = 5000;

QString Utf8Text(const char* text) { return QString::fromUtf8(text); }

// A file the dialog gave, in the system's own form, with ".csv" added when its name has no
// extension. Only the name counts: a dot in a folder ("/home/u/my.shop/pkg") is no extension.
QString PackagePathChosen(const QString& fromDialog) {
  // The dialog answers with "/" on every system; the box shows the system's own form, which
  // the package's folder and base name are split by.
  QString path = QDir::toNativeSeparators(fromDialog);
  const qsizetype nameStart = path.lastIndexOf(QDir::separator()) + 1;
  if (!QStringView(path).mid(nameStart).contains(QLatin1Char('.'))) path += QStringLiteral(".csv");
  return path;
}

// Why the package could not be written to gbkPath, as far as the file system tells.
QString WriteFailureText(const std::string& gbkPath) {
  const QFileInfo file(QString::fromStdString(NativePath(gbkPath)));
  const char* why = file.isDir()           ? messages::kSavePathIsFolder
                    : !file.dir().exists() ? messages::kSaveFolderMissing
                                           : messages::kSavePathNotWritable;
  return Utf8Text(messages::kPackageWriteFailed) + ShownPath(gbkPath) + QLatin1Char('\n') +
         Utf8Text(why);
}

}  // namespace

CollectPage::CollectPage(std::shared_ptr<ShellContext> context, std::shared_ptr<GuiGate> gate)
    : context_(std::move(context)),
      gate_(std::move(gate)),
      logFile_(std::make_unique<DailyLogFile>(context_->runDirectory)) {
  setObjectName(QStringLiteral("collectPage"));
  // Dialogs and the completion window are given window(), not the page: they belong over the
  // whole window and with it.
  QWidget* page = this;
  addressCaption_ = CaptionPanel(page, QStringLiteral("商品地址："), 7, 2);
  addressCaption_->setObjectName(QStringLiteral("addressCaption"));
  addressBox_ = MakeChild<QLineEdit>(kItemHint, page);
  addressBox_->setObjectName(QStringLiteral("addressBox"));
  addressBox_->setGeometry(122, 2, 448, 30);
  addressBox_->installEventFilter(this);
  addButton_ =
      Button(page, QStringLiteral("addToList"), QStringLiteral("添加到列表"), 577, 2, 76, 30);

  CaptionPanel(page, QStringLiteral("保存路径："), 7, 37);
  savePathBox_ = MakeChild<QLineEdit>(page);
  savePathBox_->setObjectName(QStringLiteral("savePathBox"));
  savePathBox_->setGeometry(122, 37, 449, 30);
  changeButton_ =
      Button(page, QStringLiteral("changePath"), QStringLiteral("更改"), 578, 37, 76, 30);

  auto* panel = MakeChild<QFrame>(page);
  panel->setObjectName(QStringLiteral("itemPanel"));
  panel->setGeometry(7, 73, 687, 248);
  auto* countCaption = MakeChild<QLabel>(QStringLiteral("宝贝数："), panel);
  countCaption->setGeometry(580, -2, 52, 22);
  itemCount_ = MakeChild<QLabel>(QStringLiteral("0"), panel);
  itemCount_->setObjectName(QStringLiteral("itemCount"));
  itemCount_->setGeometry(633, -2, 50, 22);
  itemListView_ = MakeChild<ItemListView>(panel, itemCount_);
  itemListView_->setGeometry(-1, -1, 564, 248);
  // A list file dropped onto the list is imported.
  itemListView_->viewport()->setAcceptDrops(true);
  itemListView_->viewport()->installEventFilter(this);
  deleteButton_ =
      Button(panel, QStringLiteral("deleteRows"), QStringLiteral("删除"), 590, 20, 72, 24);
  clearButton_ =
      Button(panel, QStringLiteral("clearRows"), QStringLiteral("清空"), 590, 47, 72, 24);
  importButton_ =
      Button(panel, QStringLiteral("importList"), QStringLiteral("导入列表"), 590, 74, 72, 24);
  exportButton_ =
      Button(panel, QStringLiteral("exportList"), QStringLiteral("导出列表"), 590, 102, 72, 24);
  Rule(panel, 562, 129, 125);
  generateButton_ =
      Button(panel, QStringLiteral("generate"), QStringLiteral("生成数据包"), 579, 139, 91, 30);
  pauseButton_ = Button(panel, QStringLiteral("pause"), QStringLiteral("暂停"), 579, 175, 91, 30);
  stopButton_ = Button(panel, QStringLiteral("stop"), QStringLiteral("停止"), 579, 211, 91, 30);
  completionButton_ = Button(panel, QStringLiteral("pms"), QStringLiteral("pms"), 571, 39, 16, 48);
  completionButton_->hide();
  exampleButton_ = Button(panel, QStringLiteral("exampleAddress"), QString(), 666, 7, 32, 112);
  exampleButton_->hide();
  pauseButton_->setEnabled(false);
  stopButton_->setEnabled(false);

  compareBox_ = MakeChild<QCheckBox>(Utf8Text(messages::kCompareWithEarlier), page);
  compareBox_->setObjectName(QStringLiteral("compareWithEarlier"));
  compareBox_->setGeometry(9, 326, 318, 24);
  sinceBox_ = MakeChild<QLineEdit>(page);
  sinceBox_->setObjectName(QStringLiteral("earlierPackageBox"));
  sinceBox_->setGeometry(330, 326, 282, 24);
  sinceButton_ = Button(page, QStringLiteral("chooseEarlierPackage"),
                        Utf8Text(messages::kChooseEarlier), 618, 326, 76, 24);

  auto* logTabs = MakeChild<QTabWidget>(page);
  logTabs->setObjectName(QStringLiteral("logTabs"));
  logTabs->setGeometry(7, 354, 688, 108);
  logBox_ = MakeChild<QPlainTextEdit>();
  logBox_->setObjectName(QStringLiteral("logBox"));
  logBox_->setReadOnly(true);
  logBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
  logBox_->setTabChangesFocus(true);  // the last stop of Tab, not a trap
  // Only the newest lines stay in view: a long run would make every further line slower. Each
  // line ends with a line break, so the empty block after the last line counts as one more.
  logBox_->setMaximumBlockCount(kLogViewLines + 1);
  logTabs->addTab(logBox_, QStringLiteral("操作记录"));
  // One tab: nothing to choose, no stop of Tab.
  logTabs->setFocusPolicy(Qt::NoFocus);
  logTabs->tabBar()->setFocusPolicy(Qt::NoFocus);

  connect(addButton_, &QPushButton::clicked, this, &CollectPage::OnAddToListClicked);
  // Enter in the address box is "添加到列表" (nothing while the button is disabled).
  connect(addressBox_, &QLineEdit::returnPressed, addButton_, &QPushButton::click);
  // Text typed into the box since makes its Ctrl+Z the box's own again.
  connect(addressBox_, &QLineEdit::textEdited, this, [this] { pasteUndoStep_ = -1; });
  connect(changeButton_, &QPushButton::clicked, this, &CollectPage::ChangeSavePath);
  connect(compareBox_, &QCheckBox::toggled, this, [this](bool on) {
    if (on && sinceBox_->text().trimmed().isEmpty()) ProposeEarlierPackage();
  });
  connect(sinceButton_, &QPushButton::clicked, this, &CollectPage::ChooseEarlierPackage);
  // The state's save location is always the box's: typed, chosen or emptied alike.
  connect(savePathBox_, &QLineEdit::textChanged, this,
          [this](const QString& text) { State().saveLocation = SplitSavePath(ToGbk(text)); });
  connect(deleteButton_, &QPushButton::clicked, this, &CollectPage::OnDeleteRows);
  connect(clearButton_, &QPushButton::clicked, this, &CollectPage::OnClearRows);
  connect(importButton_, &QPushButton::clicked, this, &CollectPage::OnImportList);
  connect(exportButton_, &QPushButton::clicked, this, &CollectPage::OnExportList);
  connect(itemListView_, &QWidget::customContextMenuRequested, this,
          &CollectPage::OnListContextMenu);
  connect(generateButton_, &QPushButton::clicked, this, &CollectPage::OnGenerateClicked);
  connect(pauseButton_, &QPushButton::clicked, this, &CollectPage::OnPauseClicked);
  connect(stopButton_, &QPushButton::clicked, this, &CollectPage::OnStopClicked);
  connect(completionButton_, &QPushButton::clicked, this, &CollectPage::ShowCompletionWindow);
  connect(exampleButton_, &QPushButton::clicked, this,
          [this] { addressBox_->setText(exampleAddress_); });

  listUndo_ = MakeChild<QUndoStack>(this);
  listUndo_->setUndoLimit(kListUndoSteps);
  listMenu_ = MakeChild<QMenu>(QStringLiteral("列表菜单"), this);
  listMenu_->setObjectName(QStringLiteral("listMenu"));
  BuildListMenu();

  log_ = std::make_shared<PageLog>(gate_, this);
  itemList_ = std::make_shared<GuiItemList>(gate_, itemListView_);
}

bool CollectPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == itemListView_->viewport() && TakeListDrop(event)) return true;
  if (watched == addressBox_) {
    if (UndoPasteFromBox(event) || TakeManyLines(event)) return true;
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      const QString text = addressBox_->text();
      if (text == kItemHint || text == kListHint || text == kShopHint) addressBox_->clear();
    } else if (event->type() == QEvent::FocusOut && addressBox_->text().isEmpty() &&
               // Its own context menu taking the focus is no leaving: Paste would follow the hint.
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      addressBox_->setText(ModeHint(State().collectionMode));
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CollectPage::ShowMode(const std::string& modeWord, const QString& caption) {
  addressCaption_->setText(caption);
  if (State().collectionMode != modeWord) addressBox_->setText(ModeHint(modeWord));
  State().collectionMode = modeWord;
}

void CollectPage::UseAddress(const QString& address) {
  addressBox_->setText(address);
  addressBox_->setFocus(Qt::OtherFocusReason);
}

void CollectPage::FocusAddressBox() {
  addressBox_->setFocus(Qt::OtherFocusReason);
  const QString text = addressBox_->text();
  if (text == kItemHint || text == kListHint || text == kShopHint) addressBox_->selectAll();
}

std::vector<QWidget*> CollectPage::TabChain() const {
  return {addressBox_,  addButton_,    savePathBox_,  changeButton_,   itemListView_, deleteButton_,
          clearButton_, importButton_, exportButton_, generateButton_, pauseButton_,  stopButton_,
          compareBox_,  sinceBox_,     sinceButton_,  logBox_};
}

void CollectPage::ProposeEarlierPackage() {
  std::vector<ItemRow> rows;
  rows.reserve(static_cast<std::size_t>(itemList_->RowCount()));
  for (int row = 0; row < itemList_->RowCount(); ++row)
    rows.push_back({"", "", "", itemList_->Cell(row, ItemColumn::kId)});
  const std::string proposed = kestrune::ProposeEarlierPackage(ToGbk(savePathBox_->text()), rows);
  if (!proposed.empty()) sinceBox_->setText(ToQString(proposed));
}

void CollectPage::ChooseEarlierPackage() {
  const QString folder = QFileInfo(savePathBox_->text()).absolutePath();
  const QString chosen =
      UserDialogs::OpenFileName(window(), QStringLiteral("数据包 (*.csv)"), folder);
  if (chosen.isEmpty()) return;
  sinceBox_->setText(QDir::toNativeSeparators(chosen));
  compareBox_->setChecked(true);
}

bool CollectPage::RunGoing() const {
  // Once the end step has written (or failed to write) the package, its last worker may still
  // be on its way out; nothing of the run is lost by leaving then.
  const std::shared_ptr<CollectionSession>& collection = context_->state.collection;
  return collection && !collection->Ended() && collection->Outcome().end == SessionEnd::kRunning;
}

void CollectPage::StopRunForExit() {
  if (RunGoing()) context_->state.collection->Stop();
}

int CollectPage::UnkeptRows() const { return itemListView_->Rows()->UnkeptCount(); }

void CollectPage::SetSavePathText(const QString& path) { savePathBox_->setText(path); }

void CollectPage::RefreshProgress() {
  if (progress_) progress_->Refresh();
}

bool CollectPage::ChangeSavePath() {
  // Starts in the folder the package goes to now, its file name filled in.
  const QFileInfo current(savePathBox_->text());
  const bool inFolder = current.isAbsolute() && current.dir().exists();
  const QString runFolder = QString::fromStdString(NativePath(context_->PackageFolder()));
  const QString path = UserDialogs::SaveFileName(
      window(), QStringLiteral("逗号分隔符文件(*.csv)|*.csv"), QStringLiteral(".csv"),
      inFolder ? current.absolutePath() : runFolder, inFolder ? current.fileName() : QString());
  if (path.isEmpty()) return false;
  savePathBox_->setText(PackagePathChosen(path));
  if (State().saveLocation.csvBaseName.empty()) {
    UserDialogs::Inform(window(), messages::kTitleNotice, messages::kCheckFileName);
    savePathBox_->clear();
    return false;
  }
  if (QFileInfo(QString::fromStdString(NativePath(ToGbk(savePathBox_->text())))).isFile())
    replaceConfirmed_ = savePathBox_->text();
  return true;
}

bool CollectPage::ConfirmReplacing(std::string& savePath, int batches) {
  const auto isFile = [](const std::string& path) {
    return QFileInfo(QString::fromStdString(NativePath(path))).isFile();
  };
  for (;;) {
    std::vector<std::string> existing;
    if (batches == 0) {
      if (isFile(savePath) && ToQString(savePath) != replaceConfirmed_)
        existing.push_back(savePath);
    } else {
      for (int k = 1; k <= batches; ++k)
        if (isFile(BatchPackagePath(savePath, k)))
          existing.push_back(BatchPackagePath(savePath, k));
    }
    const std::vector<std::string> stale =
        batches > 0 ? StaleBatchPackages(savePath, batches) : std::vector<std::string>();
    if (existing.empty() && stale.empty()) return true;
    QString text;
    const auto list = [&text](const char* caption, const std::vector<std::string>& paths) {
      if (paths.empty()) return;
      text += Utf8Text(caption);
      for (const std::string& path : paths) text += QLatin1Char('\n') + ShownPath(path);
      text += QLatin1Char('\n');
    };
    if (batches == 0)
      text = Utf8Text(messages::kPackageExists) + ShownPath(savePath) + QLatin1Char('\n');
    else
      list(messages::kPackagesExist, existing);
    list(messages::kStaleBatchPackages, stale);
    text += Utf8Text(messages::kReplaceQuestion);
    const int answer = UserDialogs::Choose(
        window(), messages::kTitleNotice, text,
        {messages::kReplacePackage, messages::kSaveAsOther, messages::kCancelRun});
    if (answer == 0) {
      if (RemovePackages(stale)) return true;
      for (const std::string& path : stale)
        if (FileExists(path)) {
          UserDialogs::Inform(window(), messages::kTitleNotice,
                              Utf8Text(messages::kStalePackageNotRemoved) + ShownPath(path));
          break;
        }
      return false;
    }
    if (answer != 1 || !ChangeSavePath()) return false;
    savePath = ToGbk(savePathBox_->text());
  }
}

void CollectPage::ProposeFreshSavePath(const std::string& usedPath) {
  if (usedPath.empty() || ToGbk(savePathBox_->text()) != usedPath) return;
  const std::string folder = SplitSavePath(usedPath).saveDirectory;
  if (!folder.empty()) savePathBox_->setText(ToQString(FreshPackagePath(folder)));
}

void CollectPage::AppendLog(const std::string& gbkLine) {
  RefreshProgress();  // before the line shows, so the bar never trails it
  // The box keeps its last lines only: the day's log file keeps every one.
  logFile_->Append(gbkLine, NowLocal());
  QString text = ToQString(gbkLine);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.remove(QLatin1Char('\r'));
  QScrollBar* bar = logBox_->verticalScrollBar();
  logBox_->moveCursor(QTextCursor::End);
  logBox_->insertPlainText(text);
  bar->setValue(bar->maximum());
}

void CollectPage::SetRunning(bool running) {
  // A run button that goes grey while it has the focus hands it to the one that takes its
  // place: Space on "生成数据包" leads to "暂停", and the end of the run back again.
  // The window's own focus: the completion window may be the active one.
  QWidget* focus = window()->focusWidget();
  const bool runButtonFocused =
      focus == generateButton_ || focus == pauseButton_ || focus == stopButton_;
  generateButton_->setEnabled(!running);
  pauseButton_->setEnabled(running);
  stopButton_->setEnabled(running);
  if (runButtonFocused && !focus->isEnabled())
    (running ? pauseButton_ : generateButton_)->setFocus(Qt::OtherFocusReason);
  RefreshProgress();
}

void CollectPage::SetPauseCaption(const QString& caption) { pauseButton_->setText(caption); }

void CollectPage::RunFinished(const SessionOutcome& outcome) {
  // A list in batches is summed up once, when its last batch is done.
  const bool batchDone = batches_ && (outcome.end == SessionEnd::kWritten ||
                                      outcome.end == SessionEnd::kNothingCollected);
  if (batchDone) {
    batches_->outcomes.push_back(outcome);
    batches_->numbers.push_back(batches_->current);
  }
  const bool lastBatch = batchDone && batches_->left.empty();
  if (!batches_) {
    batchSummary_.reset();
    batchSavePath_.clear();
  }
  if (lastBatch) {
    batchSummary_ = BatchOutcomeLines(batches_->outcomes, batches_->numbers);
    batchSavePath_ = batches_->savePath;
    batchesFailed_ = false;
    for (const SessionOutcome& one : batches_->outcomes)
      batchesFailed_ = batchesFailed_ || one.failed > 0;
    pendingBatchJournals_ = PendingJournals{batches_->packages, batchesFailed_};
    EndBatchJournalsOnceFree();
  }
  switch (outcome.end) {
    case SessionEnd::kWritten:
      lastOutcome_ = outcome;
      MarkRunRowsKept(outcome);
      // The next run would replace this package: it gets a name of its own.
      if (!batches_) ProposeFreshSavePath(outcome.packagePath);
      // The hidden button opens the window, as a click on it would.
      if (!batches_ || lastBatch) completionButton_->click();
      break;
    case SessionEnd::kNoChange:
      // Nothing new or changed: the completion window says so, with the counts. The rows are
      // in the earlier package, as they are.
      lastOutcome_ = outcome;
      MarkRunRowsKept(outcome);
      completionButton_->click();
      break;
    case SessionEnd::kWriteFailed:
      ReportPackageWriteFailure(outcome.packagePath);
      break;
    case SessionEnd::kNothingCollected:
      if (lastBatch)
        completionButton_->click();
      else if (!batches_)
        ReportNothingCollected(outcome.packagePath, outcome.olderPackageKept);
      break;
    case SessionEnd::kRunning:
    case SessionEnd::kStopped:
      break;
  }
  if (!batches_) return;
  const bool goOn =
      outcome.end == SessionEnd::kWritten || outcome.end == SessionEnd::kNothingCollected;
  if (!goOn) {
    batches_.reset();  // a failed write: its save dialog comes; the journals stay
  } else if (batches_->left.empty()) {
    ProposeFreshSavePath(batches_->savePath);
    batches_.reset();
  } else {
    QTimer::singleShot(0, this, [this] { StartNextBatch(); });
  }
}

void CollectPage::EndBatchJournalsOnceFree() {
  if (!pendingBatchJournals_) return;
  if (State().collection && !State().collection->Ended()) {
    QTimer::singleShot(10, this, [this] { EndBatchJournalsOnceFree(); });
    return;
  }
  EndBatchJournals(pendingBatchJournals_->packages, pendingBatchJournals_->someFailed);
  pendingBatchJournals_.reset();
}

void CollectPage::ShowCompletionWindow() {
  RefreshProgress();
  std::vector<QString> lines;
  for (const std::string& line : batchSummary_ ? *batchSummary_ : OutcomeLines(lastOutcome_))
    lines.push_back(Utf8Text(line.c_str()));
  // One at a time: the window of an earlier run goes, the newest one counts.
  if (completion_) {
    completion_->hide();
    completion_->deleteLater();
  }
  const QString package = QString::fromStdString(NativePath(lastOutcome_.packagePath));
  const QString folder = package.isEmpty() ? QString() : QFileInfo(package).absolutePath();
  completion_ = MakeChild<CompletionWindow>(lines, folder, window());
  // A comparison that wrote no package has none to show (a file at its path is an older one).
  if (!lastOutcome_.packagePath.empty() && lastOutcome_.end != SessionEnd::kNoChange &&
      FileExists(lastOutcome_.packagePath))
    connect(completion_->AddPreviewButton(), &QPushButton::clicked, this,
            [this, path = lastOutcome_.packagePath] { OpenPackageViewer(path, window()); });
  // The failed items of a single run can be tried again from its journal, kept for that.
  if (!batchSummary_ && lastOutcome_.failed > 0 &&
      FileExists(JournalPath(lastOutcome_.packagePath)))
    completion_->OfferRetry([this, path = lastOutcome_.packagePath] { RetryFailed(path); });
  // Those of a list in batches, from the journals its batches keep.
  if (batchSummary_ && batchesFailed_)
    completion_->OfferRetry([this, path = batchSavePath_] { RetryFailed(path); });
  completion_->show();
  // Once shown the window manager's frame is known: the corner is kept for the frame.
  QTimer::singleShot(0, completion_, [window = completion_] {
    if (QScreen* screen = window->screen())
      window->move(
          CompletionWindow::CornerPosition(screen->geometry(), window->frameGeometry().size()));
  });
}

void CollectPage::MarkRunRowsKept(const SessionOutcome& outcome) {
  // A failed item is kept only by its failed list: when that could not be written, its row
  // holds the one copy.
  std::vector<std::uint64_t> kept = runRows_;
  if (runRowsByItem_ && !outcome.failedListWritten) {
    for (const FailedItem& failed : outcome.failedItems) {
      const auto at = static_cast<std::size_t>(failed.itemNumber - 1);
      if (failed.itemNumber >= 1 && at < kept.size()) kept[at] = 0;
    }
  }
  itemListView_->Rows()->MarkKept(kept);
}

void CollectPage::ReportPackageWriteFailure(const std::string& gbkPath) {
  // Said once the worker has gone on: a person's answer never holds the run's end.
  std::weak_ptr<CollectionSession> weak = State().collection;
  QTimer::singleShot(0, this, [this, weak, gbkPath] {
    const std::shared_ptr<CollectionSession> collection = weak.lock();
    // The kept text belongs to the collection that is still the current one.
    const bool kept =
        collection && collection == State().collection && collection->Snapshot().packageKept;
    QString text = WriteFailureText(gbkPath);
    if (kept) text += QLatin1Char('\n') + Utf8Text(messages::kPackageKept);
    UserDialogs::Inform(window(), messages::kTitleNotice, text);
    if (kept) SaveKeptPackage(collection, gbkPath);
  });
}

void CollectPage::SaveKeptPackage(const std::shared_ptr<CollectionSession>& collection,
                                  std::string tried) {
  while (collection->Snapshot().packageKept) {
    const QFileInfo last(QString::fromStdString(NativePath(tried)));
    const bool inFolder = last.isAbsolute() && last.dir().exists();
    const QString path = UserDialogs::SaveFileName(
        window(), QStringLiteral("逗号分隔符文件(*.csv)|*.csv"), QStringLiteral(".csv"),
        inFolder ? last.absolutePath()
                 : QString::fromStdString(NativePath(context_->PackageFolder())),
        last.fileName());
    if (path.isEmpty()) {
      // A cancel by mistake must not lose the run's work: only "是" gives it up.
      if (!UserDialogs::Ask(window(), messages::kTitleNotice, Utf8Text(messages::kGiveUpPackage)))
        continue;
      collection->DiscardKeptPackage();
      log_->Append(LogLine(GBK("  数据包没有保存，采集到的宝贝已放弃")));
      return;
    }
    tried = ToGbk(PackagePathChosen(path));
    if (collection->WritePackageAgain(tried)) {
      lastOutcome_ = collection->Outcome();
      MarkRunRowsKept(lastOutcome_);
      ProposeFreshSavePath(ToGbk(savePathBox_->text()));
      completionButton_->click();
      return;
    }
    UserDialogs::Inform(window(), messages::kTitleNotice, WriteFailureText(tried));
  }
}

void CollectPage::ReportNothingCollected(const std::string& gbkPath, bool olderKept) {
  QString text = Utf8Text(messages::kNothingCollected);
  if (olderKept)
    text += QLatin1Char('\n') + Utf8Text(messages::kOlderPackageKept) + ShownPath(gbkPath);
  // As a failed write: said once the worker has gone on.
  QTimer::singleShot(0, this,
                     [this, text] { UserDialogs::Inform(window(), messages::kTitleNotice, text); });
}

}  // namespace kestrune
