// The collect page: the address box with "添加到列表", the save path, the work list with its
// commands and list menu, the run buttons and the operation log, wired to the engine's run
// controller and to discovery (engine_wiring.cc, list_commands.cc), and the ports through which
// their threads reach it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/collection_session.h"
#include "app/log_file.h"
#include "discovery/address_rules.h"
#include "engine/ports.h"
#include "shell/completion_window.h"
#include "shell/shell_context.h"

class QCheckBox;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QUndoStack;

namespace kestrune {

class CrawlerThreads;
class GuiGate;
class ItemListView;
class StatusProgress;

class CollectPage : public QWidget {
  Q_OBJECT
 public:
  CollectPage(std::shared_ptr<ShellContext> context, std::shared_ptr<GuiGate> gate);
  // The status bar's progress: refreshed with every log line and change of the run buttons.
  void SetProgress(StatusProgress* progress) { progress_ = progress; }

  // The mode chosen in the navigation bar (its GBK word) and its caption; a new mode puts its
  // hint into the address box.
  void ShowMode(const std::string& modeWord, const QString& caption);
  // Puts address into the address box, with the focus there.
  void UseAddress(const QString& address);
  // The focus into the address box; a hint in it is selected, so the first key replaces it.
  void FocusAddressBox();
  // The page's controls in the order Tab visits them: the address box, "添加到列表", the save
  // path, "更改", the list, its four buttons, the three run buttons, the log.
  std::vector<QWidget*> TabChain() const;
  // What leaving the program now would lose: whether a collection is under way (its end step
  // not yet run), and how many
  // rows of the list are neither in a package a run has written nor in an exported list file.
  bool RunGoing() const;
  int UnkeptRows() const;
  // Leaving the program: the collection under way (if any) is stopped, without a log line.
  void StopRunForExit();
  // At start: the most recent unfinished run this program remembers (its journal still there,
  // made with the settings as they are), offered to go on with: "继续采集" loads its list and
  // save path and goes on; "放弃这次采集" deletes its journal; "以后再说" leaves it.
  void OfferUnfinishedRun();
  void SetSavePathText(const QString& path);
  // Asked when "生成数据包" starts a run on a non-empty list: the settings the run goes by, or
  // none to refuse it (the settings page has said why).
  void SetRunSettings(std::function<std::optional<SettingsRecord>()> settings) {
    runSettings_ = std::move(settings);
  }
  // Batches of at most rows rows instead of the run limit (tests, so a short list shows them).
  void SetBatchRowsForTesting(int rows) { batchRows_ = rows; }
  // The address the hidden example button writes.
  void SetExampleShopAddress(const QString& address) { exampleAddress_ = address; }

  // "更改": choose the data package file; true when one was chosen. A file that is there already
  // has been asked about by the dialog: a run does not ask again.
  bool ChangeSavePath();
  // The comparison box ticked with no earlier package named: the one proposed for the list
  // (ProposeEarlierPackage) goes into its box.
  void ProposeEarlierPackage();
  // "选择": the earlier package picked in the open dialog.
  void ChooseEarlierPackage();
  // Opens "复制完成！" with the lines of the last finished run's outcome, in place of the one
  // still open from an earlier run.
  void ShowCompletionWindow();
  // "重试失败的宝贝": the failed items of the last run of the package at savePath collected
  // again, the others taken from its journal; the package written whole again.
  void RetryFailed(const std::string& savePath);
  // The list menu's items (list_commands.cc), built once.
  void BuildListMenu();
  // "用EXCEL打开宝贝列表": the list as a workbook, opened with the desktop's default program.
  void OpenListInSpreadsheet();

  // The ports, usable from any thread.
  std::shared_ptr<OperationLog> LogPort() const { return log_; }
  std::shared_ptr<ItemList> ItemListPort() const { return itemList_; }

  // Window thread: the log box, the run buttons.
  void AppendLog(const std::string& gbkLine);
  void SetRunning(bool running);
  void SetPauseCaption(const QString& caption);
  // The end step of the current collection has run: the completion window for a written
  // package; for a failed write the reason, and when the package was kept, the save dialog
  // offering another place until it is written there or given up; for no item collected, that
  // nothing was written (and that an older file was left alone).
  void RunFinished(const SessionOutcome& outcome);
  // Reads the run's and the crawl's counters into the status bar now.
  void RefreshProgress();
  // An item of the current run is being collected or has ended: its row's "状态".
  void ShowItemState(const std::string& itemId, ItemState state, const std::string& reasonText);
  // While a list goes in batches: the batch under way (1-based) and how many there are; 0, 0
  // otherwise.
  std::pair<int, int> BatchPosition() const;
  // The list's undo steps ("删除", "清空", an import), newest last.
  QUndoStack* ListUndo() const { return listUndo_; }
  // The completion window opened last, while it is open.
  CompletionWindow* lastCompletionWindow() const { return completion_; }

  // Whether an add-to-list click is still reading its first page, and whether the crawl it
  // started still is. "添加到列表" stays disabled until both are done.
  bool AddingToList() const { return addingToList_; }
  bool Crawling() const;
  void AddToListDone(std::shared_ptr<CrawlerThreads> crawl);
  void CrawlEnded();

 signals:
  void AddToListFinished();

 public slots:
  // The run buttons and "添加到列表" (engine_wiring.cc).
  void OnGenerateClicked();
  void OnPauseClicked();
  void OnStopClicked();
  void OnAddToListClicked();
  // The list commands (list_commands.cc).
  void OnDeleteRows();
  void OnClearRows();
  void OnImportList();
  void OnExportList();
  void OnListContextMenu(const QPoint& position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppState& State() { return context_->state; }
  ShellContext& Context() { return *context_; }
  // Where the list file dialogs start: the folder of the last list file chosen, else the run
  // directory.
  QString ListFolder() const;
  void RememberListFolder(const QString& file);
  // 0 .. RowCount() - 1.
  std::vector<int> AllRowNumbers() const;
  // The save dialog for run's kept package, again after a failed write or a cancel answered
  // "否", until the package is written or given up.
  void SaveKeptPackage(const std::shared_ptr<CollectionSession>& collection, std::string tried);
  // Before "添加到列表" fetches (address_input.cc): text that cannot be right for the mode is said
  // and refused, several lines are added as single items, and a bare id becomes its item
  // address. False when nothing is to be fetched.
  bool AcceptAddress(std::string& gbkAddress);
  // Several lines at once, each item address or bare id one single item (no fetch), repeated
  // and listed ids left out; the summary and the unrecognised lines are said.
  void AddManyAddresses(const QString& text);
  // A paste key or a drop of several lines into the address box: taken here (true).
  bool TakeManyLines(QEvent* event);
  // Pasted or dropped text of several lines (or one with its line ends) is taken here; false:
  // the box takes it as it is.
  bool TakePastedText(const QString& text, QDropEvent* drop);
  void ShowAddressMenu(const QPoint& globalPosition);
  // Ctrl+Z in the address box right after a paste of lines that added rows: that step is taken
  // back (the box has nothing of the paste to undo).
  bool UndoPasteFromBox(QEvent* event);
  int pasteUndoStep_ = -1;  // the list's undo index just after such a paste; -1: none
  // Each line an item address or bare id, added as single items with the summary said.
  void AddItemLines(const std::vector<std::string>& gbkLines);
  // "导入列表" of path: a list file replaces the list (one undo step); a file of plain
  // addresses, one a line, adds them as single items.
  void ImportListFile(const QString& path);
  // A file of plain addresses: false (nothing changed, nothing said) when no line of it is one.
  bool ImportAddressFile(const QString& path);
  // A list file dropped onto the list is imported (a drag entering it is taken).
  bool TakeListDrop(QEvent* event);
  ItemHosts Hosts() const;
  // Starts request's collection as the current one; a refusal is said. False when refused.
  bool StartCollection(SessionRequest request);
  // "生成数据包" on a list longer than one run takes: asks whether to collect it in batches; true
  // when that was answered (the first batch started, or "否" refused the list as before), false
  // when the rows a run would take fit one run (the run's own checks then decide).
  bool OfferBatches(const SettingsRecord& settings, const std::string& savePath);
  // The next batch of a list collected in batches, once the one before has ended.
  void StartNextBatch();
  // The batches' journals go, or stay marked for a retry, once the last batch's run has let go
  // of its journal (its completion window opens a moment before).
  void EndBatchJournalsOnceFree();
  // Before a run writes over packages that are there: the one at savePath (batches 0), or the
  // batches' own NAME-1 .. NAME-batches and an older run's higher-numbered ones. Asks "覆盖"
  // (the older run's are removed), "另存为" (the save dialog, and savePath is the one chosen;
  // asked again for it) or "取消" (false).
  bool ConfirmReplacing(std::string& savePath, int batches);
  // After a run has written its package at usedPath: a fresh name in the same folder, unless
  // the box names another path by now.
  void ProposeFreshSavePath(const std::string& usedPath);
  void ReportPackageWriteFailure(const std::string& gbkPath);
  void ReportNothingCollected(const std::string& gbkPath, bool olderKept);
  // The list menu's "复制宝贝地址" and "复制宝贝名称": the current row's text; with no row
  // selected the clipboard is left alone and the user told.
  void CopyCurrentCell(ItemColumn column);
  // Ctrl+C in the list: the addresses of the selected rows, one a line.
  void CopySelectedAddresses();
  // The rows of the run that has just written its package are kept now.
  void MarkRunRowsKept(const SessionOutcome& outcome);

  std::shared_ptr<ShellContext> context_;
  std::shared_ptr<GuiGate> gate_;

  QLabel* addressCaption_ = nullptr;
  QLineEdit* addressBox_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QLineEdit* savePathBox_ = nullptr;
  QPushButton* changeButton_ = nullptr;
  // "与上次的数据包比较，只生成新增和有变化的宝贝", the earlier package's path and "选择".
  QCheckBox* compareBox_ = nullptr;
  QLineEdit* sinceBox_ = nullptr;
  QPushButton* sinceButton_ = nullptr;
  ItemListView* itemListView_ = nullptr;
  QLabel* itemCount_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QPushButton* importButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* generateButton_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QPushButton* completionButton_ = nullptr;  // hidden: opens the completion window
  QPushButton* exampleButton_ = nullptr;     // hidden: writes the example shop address
  QPlainTextEdit* logBox_ = nullptr;
  std::unique_ptr<DailyLogFile> logFile_;  // every line the log box shows, kept on disk
  QMenu* listMenu_ = nullptr;
  QUndoStack* listUndo_ = nullptr;
  StatusProgress* progress_ = nullptr;
  QPointer<CompletionWindow> completion_;

  std::shared_ptr<OperationLog> log_;
  std::shared_ptr<ItemList> itemList_;

  std::function<std::optional<SettingsRecord>()> runSettings_;
  // The earlier package the current (or last) run compares with ("" none), for its retry.
  std::string runSince_;
  SessionOutcome lastOutcome_;  // of the last run whose package was written
  // The completion window's lines for a list that went in batches (one window for them all).
  std::optional<std::vector<std::string>> batchSummary_;
  std::string batchSavePath_;   // the save path of the list in batches summed up
  bool batchesFailed_ = false;  // some item of it failed
  struct PendingJournals {
    std::vector<std::string> packages;
    bool someFailed = false;
  };
  std::optional<PendingJournals> pendingBatchJournals_;
  // The list's row keys that the current run's written package keeps: a run over the list, its
  // rows in item order (runRowsByItem_); the last batch of a list in batches, every row the
  // batches were made of; none for the batches before it.
  std::vector<std::uint64_t> runRows_;
  bool runRowsByItem_ = false;
  // A list collected in batches: the batches still to go, and every batch's package (whose
  // journals stay until the last is written, so a rerun after a crash resumes where it stopped).
  struct Batches {
    SettingsRecord settings;
    std::deque<CollectionBatch> left;
    std::vector<std::string> packages;
    std::vector<std::uint64_t> rowKeys;    // the list's rows when the batches were planned
    std::string savePath;                  // the save path the batches' names come from
    std::vector<SessionOutcome> outcomes;  // of the batches done, for the one summary at the end
    std::vector<int> numbers;              // their k
    int count = 0;                         // the list's batches (a retry takes some of them)
    int current = 0;                       // k of the batch under way
    bool retry = false;                    // the failed items of each batch collected again
  };
  std::optional<Batches> batches_;
  int batchRows_ = kMaxRunRows;
  bool addingToList_ = false;
  std::shared_ptr<CrawlerThreads> lastCrawl_;
  QString listFolder_;
  // The save path chosen in the save dialog while a file was there (the dialog asked).
  QString replaceConfirmed_;
  QString exampleAddress_ = QStringLiteral("http://shop12345678.taobao.com/");
};

}  // namespace kestrune
