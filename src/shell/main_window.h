// The main window ("Kestrune " + the version text): the navigation bar, the banner strip, the four
// pages (start, collect, settings, help) and the status bar. The collect page (CollectPage) holds
// the work itself and the ports through which the engine and discovery reach it.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "engine/ports.h"
#include "shell/shell_context.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QStatusBar;
class QTabWidget;
class QTextBrowser;

namespace kestrune {

class CollectPage;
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
  static constexpr int kStatusHeight = 20;
  static constexpr int kCanvasHeight = kClientHeight - kStatusHeight;  // the form above it
  // The window can be made no smaller: the navigation bar's first items and a part of a page.
  static constexpr int kMinimumWidth = 480;
  static constexpr int kMinimumHeight = 320;

  explicit MainWindow(std::shared_ptr<ShellContext> context);
  ~MainWindow() override;

  ShellContext& Context() { return *context_; }
  AppState& State() { return context_->state; }

  // The form's size, made smaller where the screen's available area (above the taskbar, its
  // caption bar allowed for) cannot hold it, and the window placed inside that area.
  void FitIntoScreen();

  // Start-up steps that belong to the window.
  void BuildNavigationBar();
  void InstallTrayIcon();
  void ShowStartBanner();

  // The navigation bar's callback (index 1..7).
  void SelectNavItem(int index);
  // Shows the window again, hidden to the tray or minimised, in front and active: a second start
  // of the program asked for it.
  void BringBack();
  // The exit confirmation; "确 定" emits ExitConfirmed.
  void RequestExit();

  // The collect page's log, usable from any thread.
  std::shared_ptr<OperationLog> LogPort() const;

  // The address the collect page's hidden example button writes.
  void SetExampleShopAddress(const QString& address);
  // Lists the addresses on the start page, each with a button that puts it into its mode's
  // address box; none given hides the list.
  void ShowPracticeAddresses(const PracticeAddresses& addresses);
  // Selects the collect mode of navigation item navItem (2..4) and puts address into its box,
  // with the focus there.
  void UsePracticeAddress(int navItem, const QString& address);

  // Start-up: the save-path box's first text, and the settings page filled from options.ini.
  void SetSavePathText(const QString& path);
  void LoadSettings();
  // At start, once shown: an unfinished run of an earlier start is offered to go on with.
  void OfferUnfinishedRun();

 signals:
  void ExitConfirmed();

 public slots:
  // The hidden tint sliders (skin.cc): which is 1..3.
  void OnTintSliderReleased(int which);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildStartPage(QWidget* page);
  void BuildHelpPage(QWidget* page);
  // The start page's folder of packages, as the system writes it.
  QString PackageFolderText() const;

  std::shared_ptr<ShellContext> context_;
  std::shared_ptr<GuiGate> gate_;

  QLabel* navHost_ = nullptr;
  NavigationBar* nav_ = nullptr;
  QLabel* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QScrollArea* scroll_ = nullptr;  // scrolls canvas_, which holds the form
  QWidget* canvas_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QSlider* tintSliders_[3] = {};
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
  SettingsPage* settingsPage_ = nullptr;
  CollectPage* collectPage_ = nullptr;
  TrayIcon* tray_ = nullptr;
  StatusProgress* progress_ = nullptr;

  int shownNavItem_ = 1;  // the navigation item whose page is shown
};

}  // namespace kestrune
