// The main window ("Kestrune " + the version text): the navigation bar, the banner strip, the four
// pages (start, collect, settings, help), the status bar, and the ports through which the engine
// and discovery reach it from their threads.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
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
class QSlider;
class QStatusBar;
class QTabWidget;
class QTextBrowser;

namespace kestrune {

class CrawlerThreads;
class GuiGate;
class ItemListView;
class NavigationBar;
class SettingsPage;
class StatusProgress;
class TrayIcon;

// Addresses to practise with, one per collection mode (with --sandbox); "" = none for the mode.
struct PracticeAddresses {
  QString item;
  QString category;
  QString shop;
  bool empty() const { return item.isEmpty() && category.isEmpty() && shop.isEmpty(); }
};

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 703;
  static constexpr int kHeight = 625;  // the form's height, its 32-pixel caption bar included
  static constexpr int kClientHeight = kHeight - 32;  // the status bar sits under the pages

  explicit MainWindow(std::shared_ptr<ShellContext> context);
  ~MainWindow() override;

  ShellContext& Context() { return *context_; }
  AppState& State() { return context_->state; }

  // Start-up steps that belong to the window.
  void BuildNavigationBar();
  void InstallTrayIcon();
  void ShowStartBanner();

  // The navigation bar's callback (index 1..7).
  void SelectNavItem(int index);
  // "更改": choose the data package file.
  void ChangeSavePath();
  // The exit confirmation; "确 定" emits ExitConfirmed.
  void RequestExit();
  // Opens "复制完成！" with the last counts handed to the run view.
  void ShowCompletionWindow();
  // The list menu's items (list_commands.cc), built once.
  void BuildListMenu();
  // "用EXCEL打开宝贝列表": the list as a workbook, opened with the desktop's default program.
  void OpenListInSpreadsheet();

  // The ports, usable from any thread.
  std::shared_ptr<OperationLog> LogPort() const { return log_; }
  std::shared_ptr<ItemList> ItemListPort() const { return itemList_; }
  std::shared_ptr<SettingsView> SettingsPort() const { return settings_; }
  std::shared_ptr<RunView> RunViewPort() const { return runView_; }

  // Window thread: the log box, the run buttons.
  void AppendLog(const std::string& gbkLine);
  void SetRunning(bool running);
  void SetPauseCaption(const QString& caption);
  void SetCompletionCounts(int total, int succeeded, int failed);
  void ReportPackageWriteFailure();
  // The address the hidden example button writes.
  void SetExampleShopAddress(const QString& address) { exampleAddress_ = address; }
  // Lists the addresses on the start page, each with a button that puts it into its mode's
  // address box; none given hides the list.
  void ShowPracticeAddresses(const PracticeAddresses& addresses);
  // Selects the collect mode of navigation item navItem (2..4) and puts address into its box,
  // with the focus there.
  void UsePracticeAddress(int navItem, const QString& address);

  // Start-up: the save-path box's first text, and the settings page filled from options.ini.
  void SetSavePathText(const QString& path);
  void LoadSettings();
  // The completion window opened last, while it is open (the tests find every widget by its
  // object name).
  CompletionWindow* lastCompletionWindow() const { return completion_; }

  // Whether an add-to-list click is still reading its first page, and whether the crawl it
  // started still is. "添加到列表" stays disabled until both are done.
  bool AddingToList() const { return addingToList_; }
  bool Crawling() const;
  void AddToListDone(std::shared_ptr<CrawlerThreads> crawl);
  void CrawlEnded();

 signals:
  void ExitConfirmed();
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
  // The hidden tint sliders (skin.cc): which is 1..3.
  void OnTintSliderReleased(int which);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildStartPage(QWidget* page);
  void BuildCollectPage(QWidget* page);
  void BuildHelpPage(QWidget* page);
  QString ModeHint() const;
  // Where the list file dialogs start: the folder of the last list file chosen, else the run
  // directory.
  QString ListFolder() const;
  void RememberListFolder(const QString& file);

  std::shared_ptr<ShellContext> context_;
  std::shared_ptr<GuiGate> gate_;

  QLabel* navHost_ = nullptr;
  NavigationBar* nav_ = nullptr;
  QLabel* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QSlider* tintSliders_[3] = {};
  QMenu* listMenu_ = nullptr;
  QMenu* systemMenu_ = nullptr;

  QTextBrowser* startBrowser_ = nullptr;
  QWidget* practicePanel_ = nullptr;  // hidden until practice addresses are given
  struct PracticeRow {
    QWidget* caption;
    QLineEdit* address;
    QPushButton* use;
  };
  PracticeRow practiceRows_[3] = {};  // single, list, shop
  QTextBrowser* helpBrowser_ = nullptr;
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
  SettingsPage* settingsPage_ = nullptr;
  TrayIcon* tray_ = nullptr;
  StatusProgress* progress_ = nullptr;
  QPointer<CompletionWindow> completion_;

  std::shared_ptr<OperationLog> log_;
  std::shared_ptr<ItemList> itemList_;
  std::shared_ptr<SettingsView> settings_;
  std::shared_ptr<RunView> runView_;

  int completionTotal_ = 0;
  int completionSucceeded_ = 0;
  int completionFailed_ = 0;
  int shownNavItem_ = 1;  // the navigation item whose page is shown
  bool addingToList_ = false;
  std::shared_ptr<CrawlerThreads> lastCrawl_;
  QString listFolder_;
  QString exampleAddress_ = QStringLiteral("http://shop12345678.taobao.com/");
};

}  // namespace kestrune
