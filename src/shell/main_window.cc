#include "shell/main_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

#include "app/run_directory.h"
#include "engine/save_location.h"
#include "shell/completion_window.h"
#include "shell/gui_gate.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "shell/navigation_bar.h"
#include "shell/page_texts.h"
#include "shell/pictures.h"
#include "shell/progress.h"
#include "shell/qt_text.h"
#include "shell/settings_page.h"
#include "shell/tray.h"
#include "shell/user_dialogs.h"
#include "shell/window_flags.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

enum Page { kStartPage = 0, kCollectPage = 1, kSettingsPage = 2, kHelpPage = 3 };

const QString kItemHint = QStringLiteral("请输入宝贝地址");
const QString kListHint = QStringLiteral("请输入列表地址");
const QString kShopHint = QStringLiteral("请输入店铺地址");

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, w, h);
  return button;
}

QFrame* Rule(QWidget* parent, int x, int y, int w) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(x, y, w, 2);
  return rule;
}

// A caption on its small panel ("商品地址：", "保存路径：").
QLabel* CaptionPanel(QWidget* parent, const QString& text, int x, int y) {
  auto* panel = new QFrame(parent);
  panel->setGeometry(x, y, 116, 30);
  auto* label = new QLabel(text, panel);
  label->setGeometry(0, 0, 112, 30);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

class WindowLog : public OperationLog {
 public:
  WindowLog(std::shared_ptr<GuiGate> gate, MainWindow* window)
      : gate_(std::move(gate)), window_(window) {}
  void Append(const std::string& line) override {
    gate_->Run([&] { window_->AppendLog(line); });
  }

 private:
  std::shared_ptr<GuiGate> gate_;
  MainWindow* window_;
};

class WindowRunView : public RunView {
 public:
  WindowRunView(std::shared_ptr<GuiGate> gate, MainWindow* window, QPushButton* completionButton,
                StatusProgress* progress)
      : gate_(std::move(gate)),
        window_(window),
        completionButton_(completionButton),
        progress_(progress) {}
  void SetRunning(bool running) override {
    gate_->Run([&] { window_->SetRunning(running); });
  }
  void SetPauseCaption(const std::string& caption) override {
    gate_->Run([&] { window_->SetPauseCaption(ToQString(caption)); });
  }
  void ShowCompletionWindow(int total, int succeeded, int failed) override {
    gate_->Run([&] {
      window_->SetCompletionCounts(total, succeeded, failed);
      // The hidden button opens the window, as a click on it would.
      completionButton_->click();
    });
  }
  void ReportPackageWriteFailure(const std::string&) override {
    gate_->Run([&] { window_->ReportPackageWriteFailure(); });
  }
  void ShowProgress(int, int) override {
    gate_->Run([&] { progress_->Refresh(); });
  }

 private:
  std::shared_ptr<GuiGate> gate_;
  MainWindow* window_;
  QPushButton* completionButton_;
  StatusProgress* progress_;  // a child of the window, which closes the gate before it goes
};

}  // namespace

MainWindow::MainWindow(std::shared_ptr<ShellContext> context)
    : QWidget(nullptr, kFixedWindowFlags), context_(std::move(context)), gate_(GuiGate::Create()) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Kestrune " KESTRUNE_VERSION_TEXT));
  setWindowIcon(AppIcon());
  setFixedSize(kWidth, kClientHeight);

  // Navigation bar host and the rule under it.
  navHost_ = new QLabel(this);
  navHost_->setObjectName(QStringLiteral("navHost"));
  navHost_->setGeometry(0, 0, 736, 64);
  navHost_->setAttribute(Qt::WA_TranslucentBackground);
  auto* navRule = new QFrame(this);
  navRule->setGeometry(0, 64, kWidth, 2);
  navRule->setStyleSheet(QStringLiteral("background-color: rgb(122, 46, 12);"));

  // Banner strip with its text label.
  banner_ = new QLabel(this);
  banner_->setObjectName(QStringLiteral("banner"));
  banner_->setGeometry(-1, 65, 704, 38);
  banner_->setScaledContents(true);  // the pictures are 695 wide: stretched to the window's edge
  bannerText_ = new QLabel(banner_);
  bannerText_->setObjectName(QStringLiteral("bannerText"));
  bannerText_->setGeometry(160, 10, 528, 24);
  bannerText_->setStyleSheet(QStringLiteral("color: rgb(90, 30, 6);"));

  // The page control; pages change only through the navigation bar.
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pages"));
  pages_->setGeometry(-3, 107, 702, 466);
  pages_->tabBar()->hide();
  pages_->setDocumentMode(true);
  auto* startPage = new QWidget;
  auto* collectPage = new QWidget;
  auto* helpPage = new QWidget;
  pages_->addTab(startPage, QStringLiteral("开始"));
  pages_->addTab(collectPage, QStringLiteral("采集"));
  settingsPage_ = new SettingsPage(nullptr, OptionsFilePath(context_->runDirectory),
                                   context_->state.settingsCopies);
  pages_->addTab(settingsPage_, QStringLiteral("配置"));
  pages_->addTab(helpPage, QStringLiteral("帮助"));
  BuildStartPage(startPage);
  BuildCollectPage(collectPage);
  BuildHelpPage(helpPage);
  pages_->setCurrentIndex(kStartPage);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setGeometry(0, kClientHeight - 20, kWidth, 20);
  statusBar_->setSizeGripEnabled(false);
  auto* version = new QLabel(QStringLiteral("版本号：" KESTRUNE_VERSION_TEXT));
  version->setObjectName(QStringLiteral("versionLabel"));
  statusBar_->addWidget(version);

  // The tint sliders sit right of the visible area.
  const int sliderTops[3] = {88, 113, 137};
  for (int i = 0; i < 3; ++i) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("tintSlider%1").arg(i + 1));
    slider->setGeometry(760, sliderTops[i], 125, 20);
    slider->setRange(0, i == 0 ? 361 : 201);
    slider->setValue(i == 0 ? 180 : 101);
    connect(slider, &QSlider::sliderReleased, this, [this, i] { OnTintSliderReleased(i + 1); });
    tintSliders_[i] = slider;
  }

  listMenu_ = new QMenu(QStringLiteral("列表菜单"), this);
  listMenu_->setObjectName(QStringLiteral("listMenu"));
  BuildListMenu();
  progress_ =
      new StatusProgress(this, statusBar_);  // progress in the status bar, owned by the window
  systemMenu_ = new QMenu(QStringLiteral("系统菜单"), this);
  systemMenu_->setObjectName(QStringLiteral("systemMenu"));
  QAction* exitAction = systemMenu_->addAction(QStringLiteral("退出程序"));
  exitAction->setObjectName(QStringLiteral("exitAction"));
  connect(exitAction, &QAction::triggered, this, &MainWindow::RequestExit);

  log_ = std::make_shared<WindowLog>(gate_, this);
  itemList_ = std::make_shared<GuiItemList>(gate_, itemListView_);
  settings_ = std::make_shared<GuiSettingsView>(gate_, settingsPage_);
  runView_ = std::make_shared<WindowRunView>(gate_, this, completionButton_, progress_);
}

MainWindow::~MainWindow() {
  gate_->Close();
  // A run holds the context (its settings copies live there) and the context holds the run:
  // let go of the run here, so both are freed once its workers have ended.
  context_->state.collectionRun = std::make_shared<CollectionRun>();
}

void MainWindow::BuildStartPage(QWidget* page) {
  auto* intro = new QPlainTextEdit(IntroductionText(), page);
  intro->setObjectName(QStringLiteral("introduction"));
  intro->setReadOnly(true);
  intro->setGeometry(18, 21, 288, 240);
  startBrowser_ = new QTextBrowser(page);
  startBrowser_->setObjectName(QStringLiteral("startBrowser"));
  startBrowser_->setGeometry(312, 21, 384, 240);
  startBrowser_->setHtml(StartPageHtml());
  startBrowser_->setOpenLinks(false);

  // The practice marketplace's addresses, so a first try needs no address of one's own.
  auto* panel = new QGroupBox(QStringLiteral("练习地址（练习市场，点击“填入”即可使用）"), page);
  panel->setObjectName(QStringLiteral("practicePanel"));
  panel->setGeometry(18, 270, 678, 118);
  const struct {
    const char* name;
    const char* caption;
    int navItem;
  } rows[3] = {{"practiceItem", "单个采集：", 2},
               {"practiceCategory", "列表采集：", 3},
               {"practiceShop", "店铺采集：", 4}};
  for (int i = 0; i < 3; ++i) {
    const int y = 24 + i * 30;
    auto* caption = new QLabel(QString::fromUtf8(rows[i].caption), panel);
    caption->setGeometry(10, y, 70, 24);
    auto* address = new QLineEdit(panel);
    address->setObjectName(QString::fromUtf8(rows[i].name) + QStringLiteral("Address"));
    address->setReadOnly(true);  // still selectable and copyable
    address->setGeometry(80, y, 516, 24);
    QPushButton* use =
        Button(panel, QString::fromUtf8(rows[i].name), QStringLiteral("填入"), 604, y, 64, 24);
    connect(use, &QPushButton::clicked, this, [this, address, navItem = rows[i].navItem] {
      UsePracticeAddress(navItem, address->text());
    });
    practiceRows_[i] = {caption, address, use};
  }
  panel->hide();
  practicePanel_ = panel;
}

void MainWindow::ShowPracticeAddresses(const PracticeAddresses& addresses) {
  const QString* texts[3] = {&addresses.item, &addresses.category, &addresses.shop};
  for (int i = 0; i < 3; ++i) {
    const PracticeRow& row = practiceRows_[i];
    row.address->setText(*texts[i]);
    row.address->setCursorPosition(0);
    for (QWidget* w :
         {row.caption, static_cast<QWidget*>(row.address), static_cast<QWidget*>(row.use)})
      w->setVisible(!texts[i]->isEmpty());
  }
  practicePanel_->setVisible(!addresses.empty());
}

void MainWindow::UsePracticeAddress(int navItem, const QString& address) {
  if (navItem < 2 || navItem > 4) return;
  // Through the bar's selection, as a click on the item would go.
  if (nav_) nav_->SetSelected(navItem);
  SelectNavItem(navItem);
  addressBox_->setText(address);
  addressBox_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::BuildCollectPage(QWidget* page) {
  addressCaption_ = CaptionPanel(page, QStringLiteral("商品地址："), 7, 2);
  addressCaption_->setObjectName(QStringLiteral("addressCaption"));
  addressBox_ = new QLineEdit(kItemHint, page);
  addressBox_->setObjectName(QStringLiteral("addressBox"));
  addressBox_->setGeometry(122, 2, 448, 30);
  addressBox_->installEventFilter(this);
  addButton_ =
      Button(page, QStringLiteral("addToList"), QStringLiteral("添加到列表"), 577, 2, 76, 30);

  CaptionPanel(page, QStringLiteral("保存路径："), 7, 37);
  savePathBox_ = new QLineEdit(page);
  savePathBox_->setObjectName(QStringLiteral("savePathBox"));
  savePathBox_->setGeometry(122, 37, 449, 30);
  changeButton_ =
      Button(page, QStringLiteral("changePath"), QStringLiteral("更改"), 578, 37, 76, 30);

  auto* panel = new QFrame(page);
  panel->setObjectName(QStringLiteral("itemPanel"));
  panel->setGeometry(7, 73, 687, 248);
  auto* countCaption = new QLabel(QStringLiteral("宝贝数："), panel);
  countCaption->setGeometry(580, -2, 52, 22);
  itemCount_ = new QLabel(QStringLiteral("0"), panel);
  itemCount_->setObjectName(QStringLiteral("itemCount"));
  itemCount_->setGeometry(633, -2, 50, 22);
  itemListView_ = new ItemListView(panel, itemCount_);
  itemListView_->setGeometry(-1, -1, 564, 248);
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

  auto* logTabs = new QTabWidget(page);
  logTabs->setObjectName(QStringLiteral("logTabs"));
  logTabs->setGeometry(7, 326, 688, 136);
  logBox_ = new QPlainTextEdit;
  logBox_->setObjectName(QStringLiteral("logBox"));
  logBox_->setReadOnly(true);
  logBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
  logTabs->addTab(logBox_, QStringLiteral("操作记录"));

  connect(addButton_, &QPushButton::clicked, this, &MainWindow::OnAddToListClicked);
  // Enter in the address box is "添加到列表" (nothing while the button is disabled).
  connect(addressBox_, &QLineEdit::returnPressed, addButton_, &QPushButton::click);
  connect(changeButton_, &QPushButton::clicked, this, &MainWindow::ChangeSavePath);
  // The state's save location is always the box's: typed, chosen or emptied alike.
  connect(savePathBox_, &QLineEdit::textChanged, this,
          [this](const QString& text) { State().saveLocation = SplitSavePath(ToGbk(text)); });
  connect(deleteButton_, &QPushButton::clicked, this, &MainWindow::OnDeleteRows);
  connect(clearButton_, &QPushButton::clicked, this, &MainWindow::OnClearRows);
  connect(importButton_, &QPushButton::clicked, this, &MainWindow::OnImportList);
  connect(exportButton_, &QPushButton::clicked, this, &MainWindow::OnExportList);
  connect(itemListView_, &QWidget::customContextMenuRequested, this,
          &MainWindow::OnListContextMenu);
  connect(generateButton_, &QPushButton::clicked, this, &MainWindow::OnGenerateClicked);
  connect(pauseButton_, &QPushButton::clicked, this, &MainWindow::OnPauseClicked);
  connect(stopButton_, &QPushButton::clicked, this, &MainWindow::OnStopClicked);
  connect(completionButton_, &QPushButton::clicked, this,
          qOverload<>(&MainWindow::ShowCompletionWindow));
  connect(exampleButton_, &QPushButton::clicked, this,
          [this] { addressBox_->setText(exampleAddress_); });
}

void MainWindow::BuildHelpPage(QWidget* page) {
  auto* tools = new QToolBar(page);
  tools->setObjectName(QStringLiteral("helpTools"));
  tools->setGeometry(3, 1, 703, 28);
  tools->addWidget(new QLabel(QStringLiteral("  使用帮助")));
  helpBrowser_ = new QTextBrowser(page);
  helpBrowser_->setObjectName(QStringLiteral("helpBrowser"));
  helpBrowser_->setGeometry(1, 28, 700, 440);
  helpBrowser_->setHtml(HelpPageHtml());
  helpBrowser_->setOpenLinks(false);
}

void MainWindow::BuildNavigationBar() {
  if (nav_) return;
  nav_ =
      new NavigationBar(navHost_, 65, 58, QColor(255, 255, 255), QColor(179, 71, 24), true, true);
  nav_->SetSelectionCallback([this](int index) { SelectNavItem(index); });
  const QString captions[7] = {QStringLiteral("开始页面"), QStringLiteral("单个采集"),
                               QStringLiteral("列表采集"), QStringLiteral("店铺采集"),
                               QStringLiteral("下载配置"), QStringLiteral("使用帮助"),
                               QStringLiteral("退出系统")};
  nav_->AddItem(NavIcon(1), captions[0]);
  nav_->AddItem(NavIcon(2), captions[1]);
  nav_->AddSeparator(5);
  for (int i = 3; i <= 7; ++i) nav_->AddItem(NavIcon(i), captions[i - 1]);
  nav_->show();
}

void MainWindow::ShowStartBanner() {
  banner_->setPixmap(BannerPicture(1));
  bannerText_->clear();
}

void MainWindow::InstallTrayIcon() {
  if (!tray_) tray_ = new TrayIcon(this, systemMenu_);
}

void MainWindow::SelectNavItem(int index) {
  struct Mode {
    const std::string* word;
    const QString* hint;
    const char* caption;
    const char* text;
  };
  const Mode modes[3] = {
      {&GBK("单品"), &kItemHint, "宝贝地址：",
       "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个"},
      {&GBK("列表"), &kListHint, "列表地址：",
       "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集"},
      {&GBK("店铺"), &kShopHint, "店铺地址：",
       "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集"},
  };
  switch (index) {
    case 1:
      banner_->setPixmap(BannerPicture(1));
      bannerText_->clear();
      pages_->setCurrentIndex(kStartPage);
      break;
    case 2:
    case 3:
    case 4: {
      const Mode& mode = modes[index - 2];
      banner_->setPixmap(BannerPicture(index));
      bannerText_->setText(QString::fromUtf8(mode.text));
      addressCaption_->setText(QString::fromUtf8(mode.caption));
      pages_->setCurrentIndex(kCollectPage);
      if (State().collectionMode != *mode.word) addressBox_->setText(*mode.hint);
      State().collectionMode = *mode.word;
      break;
    }
    case 5:
      banner_->setPixmap(BannerPicture(5));
      bannerText_->setText(QStringLiteral("可以对采集的一些信息进行设置"));
      pages_->setCurrentIndex(kSettingsPage);
      break;
    case 6:
      banner_->setPixmap(BannerPicture(6));
      bannerText_->clear();
      pages_->setCurrentIndex(kHelpPage);
      break;
    case 7:
      // Cancelled: the item of the page still shown is selected again, so that "退出系统" can
      // be clicked once more.
      RequestExit();
      if (nav_) nav_->SetSelected(shownNavItem_);
      return;
    default:
      return;
  }
  shownNavItem_ = index;
}

QString MainWindow::ModeHint() const {
  const std::string& mode = context_->state.collectionMode;
  if (mode == GBK("单品")) return kItemHint;
  if (mode == GBK("列表")) return kListHint;
  if (mode == GBK("店铺")) return kShopHint;
  return QString();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == addressBox_) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      const QString text = addressBox_->text();
      if (text == kItemHint || text == kListHint || text == kShopHint) addressBox_->clear();
    } else if (event->type() == QEvent::FocusOut && addressBox_->text().isEmpty() &&
               // Its own context menu taking the focus is no leaving: Paste would follow the hint.
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      addressBox_->setText(ModeHint());
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::ChangeSavePath() {
  // Starts in the folder the package goes to now, its file name filled in.
  const QFileInfo current(savePathBox_->text());
  const bool inFolder = current.isAbsolute() && current.dir().exists();
  const QString runFolder = QString::fromStdString(NativePath(context_->runDirectory));
  QString path = UserDialogs::SaveFileName(
      this, QStringLiteral("逗号分隔符文件(*.csv)|*.csv"), QStringLiteral(".csv"),
      inFolder ? current.absolutePath() : runFolder, inFolder ? current.fileName() : QString());
  if (path.isEmpty()) return;
  if (!path.contains(QLatin1Char('.'))) path += QStringLiteral(".csv");
  savePathBox_->setText(path);
  if (State().saveLocation.csvBaseName.empty()) {
    UserDialogs::Inform(this, messages::kTitleNotice, messages::kCheckFileName);
    savePathBox_->clear();
  }
}

void MainWindow::RequestExit() {
  if (UserDialogs::ConfirmExit(this)) emit ExitConfirmed();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (tray_ && tray_->Shown()) {
    hide();
    return;
  }
  // Without a notification area a hidden window could never come back.
  RequestExit();
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && nav_) nav_->Repaint();
  QWidget::changeEvent(event);
}

void MainWindow::AppendLog(const std::string& gbkLine) {
  progress_->Refresh();  // before the line shows, so the bar never trails it
  QString text = ToQString(gbkLine);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.remove(QLatin1Char('\r'));
  QScrollBar* bar = logBox_->verticalScrollBar();
  logBox_->moveCursor(QTextCursor::End);
  logBox_->insertPlainText(text);
  bar->setValue(bar->maximum());
}

void MainWindow::SetRunning(bool running) {
  generateButton_->setEnabled(!running);
  pauseButton_->setEnabled(running);
  stopButton_->setEnabled(running);
  progress_->Refresh();
}

void MainWindow::SetPauseCaption(const QString& caption) { pauseButton_->setText(caption); }

void MainWindow::SetSavePathText(const QString& path) { savePathBox_->setText(path); }

void MainWindow::LoadSettings() { settingsPage_->LoadSettings(); }

void MainWindow::SetCompletionCounts(int total, int succeeded, int failed) {
  completionTotal_ = total;
  completionSucceeded_ = succeeded;
  completionFailed_ = failed;
}

void MainWindow::ShowCompletionWindow() {
  progress_->Refresh();
  completion_ =
      new CompletionWindow(completionTotal_, completionSucceeded_, completionFailed_, this);
  completion_->show();
  // Once shown the window manager's frame is known: the corner is kept for the frame.
  QTimer::singleShot(0, completion_, [window = completion_] {
    if (QScreen* screen = window->screen())
      window->move(
          CompletionWindow::CornerPosition(screen->geometry(), window->frameGeometry().size()));
  });
}

void MainWindow::ReportPackageWriteFailure() {
  UserDialogs::Inform(this, messages::kTitleNotice, messages::kPackageWriteFailed);
}

}  // namespace kestrune
