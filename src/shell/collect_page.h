// The collect page: the address box with "添加到列表", the save path, the work list with its
// commands and list menu, the run buttons and the operation log, wired to the engine's run
// controller and to discovery (engine_wiring.cc, list_commands.cc), and the ports through which
// their threads reach it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "engine/ports.h"
#include "shell/completion_window.h"
#include "shell/shell_context.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace kestrune {

class CrawlerThreads;
class GuiGate;
class ItemListView;
class StatusProgress;

class CollectPage : public QWidget {
  Q_OBJECT
 public:
  // settings: the settings page's port, handed to every run.
  CollectPage(std::shared_ptr<ShellContext> context, std::shared_ptr<GuiGate> gate,
              std::shared_ptr<SettingsView> settings);
  // The status bar's progress: refreshed with every log line and change of the run buttons.
  void SetProgress(StatusProgress* progress) { progress_ = progress; }

  // The mode chosen in the navigation bar (its GBK word) and its caption; a new mode puts its
  // hint into the address box.
  void ShowMode(const std::string& modeWord, const QString& caption);
  // Puts address into the address box, with the focus there.
  void UseAddress(const QString& address);
  void SetSavePathText(const QString& path);
  // Asked before "生成数据包" starts a run on a non-empty list: false refuses it (the check has
  // said why).
  void SetRunSettingsCheck(std::function<bool()> check) { runSettingsCheck_ = std::move(check); }
  // The address the hidden example button writes.
  void SetExampleShopAddress(const QString& address) { exampleAddress_ = address; }

  // "更改": choose the data package file.
  void ChangeSavePath();
  // Opens "复制完成！" with the last counts handed to the run view, and the current run's package,
  // failed list and failed pictures.
  void ShowCompletionWindow();
  // The list menu's items (list_commands.cc), built once.
  void BuildListMenu();
  // "用EXCEL打开宝贝列表": the list as a workbook, opened with the desktop's default program.
  void OpenListInSpreadsheet();

  // The ports, usable from any thread.
  std::shared_ptr<OperationLog> LogPort() const { return log_; }
  std::shared_ptr<ItemList> ItemListPort() const { return itemList_; }
  std::shared_ptr<RunView> RunViewPort() const { return runView_; }

  // Window thread: the log box, the run buttons.
  void AppendLog(const std::string& gbkLine);
  void SetRunning(bool running);
  void SetPauseCaption(const QString& caption);
  void SetCompletionCounts(int total, int succeeded, int failed);
  // The package could not be written to gbkPath: said at once, and when the current run kept
  // the package, the save dialog offers another place until it is written there or given up.
  void ReportPackageWriteFailure(const std::string& gbkPath);
  // No item succeeded, so nothing was written; olderKept: a file at gbkPath was left alone.
  void ReportNothingCollected(const std::string& gbkPath, bool olderKept);
  // Reads the run's and the crawl's counters into the status bar now.
  void RefreshProgress();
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
  // The save dialog for run's kept package, again after a failed write or a cancel answered
  // "否", until the package is written or given up.
  void SaveKeptPackage(const std::shared_ptr<CollectionRun>& run, std::string tried);

  std::shared_ptr<ShellContext> context_;
  std::shared_ptr<GuiGate> gate_;

  QLabel* addressCaption_ = nullptr;
  QLineEdit* addressBox_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QLineEdit* savePathBox_ = nullptr;
  QPushButton* changeButton_ = nullptr;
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
  QMenu* listMenu_ = nullptr;
  StatusProgress* progress_ = nullptr;
  QPointer<CompletionWindow> completion_;

  std::shared_ptr<OperationLog> log_;
  std::shared_ptr<ItemList> itemList_;
  std::shared_ptr<SettingsView> settings_;
  std::shared_ptr<RunView> runView_;

  std::function<bool()> runSettingsCheck_;
  int completionTotal_ = 0;
  int completionSucceeded_ = 0;
  int completionFailed_ = 0;
  bool addingToList_ = false;
  std::shared_ptr<CrawlerThreads> lastCrawl_;
  QString listFolder_;
  QString exampleAddress_ = QStringLiteral("http://shop12345678.taobao.com/");
};

}  // namespace kestrune
