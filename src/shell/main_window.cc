#include "shell/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/run_directory.h"
#include "shell/collect_page.h"
#include "shell/form_parts.h"
#include "shell/gui_gate.h"
#include "shell/messages.h"
#include "shell/navigation_bar.h"
#include "shell/page_texts.h"
#include "shell/pictures.h"
#include "shell/progress.h"
#include "shell/qt_child.h"
#include "shell/settings_page.h"
#include "shell/tray.h"
#include "shell/user_dialogs.h"
#include "shell/window_flags.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

enum Page { kStartPage = 0, kCollectPage = 1, kSettingsPage = 2, kHelpPage = 3 };

// The guide's widest pictures (whole windows) fit the help page without sideways scrolling.
constexpr int kHelpPictureWidth = 640;

// Shrinks each picture of document wider than width to it, keeping its proportions; relative
// picture names are taken from folder.
void FitPicturesToWidth(QTextDocument& document, const QString& folder, int width) {
  struct Picture {
    int position, length;
    QTextImageFormat format;
  };
  std::vector<Picture> wide;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) continue;
      QTextImageFormat format = fragment.charFormat().toImageFormat();
      const QSize size = QImageReader(QDir(folder).filePath(format.name())).size();
      if (size.width() <= width || size.height() <= 0) continue;
      format.setWidth(width);
      format.setHeight(static_cast<double>(size.height()) * width / size.width());
      wide.push_back({fragment.position(), fragment.length(), format});
    }
  }
  for (const Picture& picture : wide) {
    QTextCursor cursor(&document);
    cursor.setPosition(picture.position);
    cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(picture.format);
  }
}

}  // namespace

MainWindow::MainWindow(std::shared_ptr<ShellContext> context)
    : QWidget(nullptr, kMainWindowFlags), context_(std::move(context)), gate_(GuiGate::Create()) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Kestrune " KESTRUNE_VERSION_TEXT));
  setWindowIcon(AppIcon());
  // The form keeps its layout on a canvas of its own size; the window around it can be resized
  // and maximised, and scrolls the canvas where the screen is smaller than the form (a small
  // screen, or a large scaling). The status bar stays at the window's foot.
  scroll_ = MakeChild<QScrollArea>(this);
  scroll_->setObjectName(QStringLiteral("formScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Tab passes through it to the form's controls, and brings each into sight.
  scroll_->setFocusPolicy(Qt::NoFocus);
  canvas_ = MakeChild<QWidget>();
  canvas_->setObjectName(QStringLiteral("formCanvas"));
  canvas_->setFixedSize(kWidth, kCanvasHeight);
  scroll_->setWidget(canvas_);
  QWidget* const form = canvas_;

  // Navigation bar host and the rule under it.
  navHost_ = MakeChild<QLabel>(form);
  navHost_->setObjectName(QStringLiteral("navHost"));
  navHost_->setGeometry(0, 0, 736, 64);
  navHost_->setAttribute(Qt::WA_TranslucentBackground);
  auto* navRule = MakeChild<QFrame>(form);
  navRule->setGeometry(0, 64, kWidth, 2);
  navRule->setStyleSheet(QStringLiteral("background-color: rgb(122, 46, 12);"));

  // Banner strip with its text label.
  banner_ = MakeChild<QLabel>(form);
  banner_->setObjectName(QStringLiteral("banner"));
  banner_->setGeometry(-1, 65, 704, 38);
  banner_->setScaledContents(true);  // the pictures are 695 wide: stretched to the window's edge
  bannerText_ = MakeChild<QLabel>(banner_);
  bannerText_->setObjectName(QStringLiteral("bannerText"));
  bannerText_->setGeometry(160, 10, 528, 24);
  bannerText_->setStyleSheet(QStringLiteral("color: rgb(90, 30, 6);"));

  // The page control; pages change only through the navigation bar.
  pages_ = MakeChild<QTabWidget>(form);
  pages_->setObjectName(QStringLiteral("pages"));
  pages_->setGeometry(-3, 107, 702, 466);
  pages_->tabBar()->hide();
  // Its hidden tab bar would be a stop of Tab that can take no focus, ending the round there.
  pages_->setFocusPolicy(Qt::NoFocus);
  pages_->setDocumentMode(true);
  auto* startPage = MakeChild<QWidget>();
  auto* helpPage = MakeChild<QWidget>();
  settingsPage_ = MakeChild<SettingsPage>(nullptr, OptionsFilePath(context_->runDirectory));
  collectPage_ = MakeChild<CollectPage>(context_, gate_);
  collectPage_->SetRunSettings([page = settingsPage_] { return page->RecordForRun(); });
  pages_->addTab(startPage, QStringLiteral("开始"));
  pages_->addTab(collectPage_, QStringLiteral("采集"));
  pages_->addTab(settingsPage_, QStringLiteral("配置"));
  pages_->addTab(helpPage, QStringLiteral("帮助"));
  BuildStartPage(startPage);
  BuildHelpPage(helpPage);
  pages_->setCurrentIndex(kStartPage);

  statusBar_ = MakeChild<QStatusBar>(this);
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setFixedHeight(kStatusHeight);
  auto* column = MakeChild<QVBoxLayout>(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(scroll_, 1);
  column->addWidget(statusBar_);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  FitIntoScreen();
  statusBar_->setSizeGripEnabled(false);
  auto* version = MakeChild<QLabel>(QStringLiteral("版本号：" KESTRUNE_STATUS_VERSION_TEXT));
  version->setObjectName(QStringLiteral("versionLabel"));
  statusBar_->addWidget(version);

  // The tint sliders sit right of the visible area.
  const int sliderTops[3] = {88, 113, 137};
  for (int i = 0; i < 3; ++i) {
    auto* slider = MakeChild<QSlider>(Qt::Horizontal, form);
    slider->setObjectName(QStringLiteral("tintSlider%1").arg(i + 1));
    slider->setGeometry(760, sliderTops[i], 125, 20);
    slider->setRange(0, i == 0 ? 361 : 201);
    slider->setValue(i == 0 ? 180 : 101);
    slider->setFocusPolicy(Qt::NoFocus);  // out of sight: Tab must not stop on it
    connect(slider, &QSlider::sliderReleased, this, [this, i] { OnTintSliderReleased(i + 1); });
    tintSliders_[i] = slider;
  }

  // Progress in the status bar, owned by the window.
  progress_ = MakeChild<StatusProgress>(this, statusBar_, collectPage_);
  collectPage_->SetProgress(progress_);
  systemMenu_ = MakeChild<QMenu>(QStringLiteral("系统菜单"), this);
  systemMenu_->setObjectName(QStringLiteral("systemMenu"));
  QAction* exitAction = systemMenu_->addAction(QStringLiteral("退出程序"));
  exitAction->setObjectName(QStringLiteral("exitAction"));
  connect(exitAction, &QAction::triggered, this, &MainWindow::RequestExit);
}

MainWindow::~MainWindow() { gate_->Close(); }

void MainWindow::FitIntoScreen() {
  QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return resize(kWidth, kClientHeight);
  const QRect area = shown->availableGeometry();
  constexpr int kCaption = kHeight - kClientHeight;
  constexpr int kBorders = 16;
  const int height = std::max(kMinimumHeight, std::min(kClientHeight, area.height() - kCaption));
  // A form cut at the foot scrolls up and down: the window is wider by the scroll bar, so the
  // form need not scroll sideways too.
  const int bar = height < kClientHeight ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  const int width = std::max(kMinimumWidth, std::min(kWidth + bar, area.width() - kBorders));
  resize(width, height);
  move(area.left() + std::max(0, (area.width() - width - kBorders) / 2),
       area.top() + std::max(0, (area.height() - height - kCaption) / 2));
}

void MainWindow::BuildStartPage(QWidget* page) {
  auto* intro = MakeChild<QPlainTextEdit>(IntroductionText(), page);
  intro->setObjectName(QStringLiteral("introduction"));
  intro->setReadOnly(true);
  intro->setGeometry(18, 21, 288, 240);
  startBrowser_ = MakeChild<QTextBrowser>(page);
  startBrowser_->setObjectName(QStringLiteral("startBrowser"));
  startBrowser_->setGeometry(312, 21, 384, 240);
  startBrowser_->setHtml(StartPageHtml(false, PackageFolderText()));
  startBrowser_->setOpenLinks(false);

  // The practice marketplace's addresses, so a first try needs no address of one's own.
  auto* panel =
      MakeChild<QGroupBox>(QStringLiteral("练习地址（练习市场，点击“填入”即可使用）"), page);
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
    auto* caption = MakeChild<QLabel>(QString::fromUtf8(rows[i].caption), panel);
    caption->setGeometry(10, y, 70, 24);
    auto* address = MakeChild<QLineEdit>(panel);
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
  startBrowser_->setHtml(StartPageHtml(!addresses.empty(), PackageFolderText()));
}

void MainWindow::UsePracticeAddress(int navItem, const QString& address) {
  if (navItem < 2 || navItem > 4) return;
  // Through the bar's selection, as a click on the item would go.
  if (nav_) nav_->SetSelected(navItem);
  SelectNavItem(navItem);
  collectPage_->UseAddress(address);
}

void MainWindow::BuildHelpPage(QWidget* page) {
  auto* tools = MakeChild<QToolBar>(page);
  tools->setObjectName(QStringLiteral("helpTools"));
  tools->setGeometry(3, 1, 703, 28);
  tools->addWidget(MakeChild<QLabel>(QStringLiteral("  使用帮助")));
  helpBrowser_ = MakeChild<QTextBrowser>(page);
  helpBrowser_->setObjectName(QStringLiteral("helpBrowser"));
  helpBrowser_->setGeometry(1, 28, 700, 440);
  helpBrowser_->setOpenLinks(false);
  // The user guide as it is installed, with its pictures; the short help when it is missing.
  const QString guide = FindGuideFile(QCoreApplication::applicationDirPath());
  if (guide.isEmpty()) {
    helpBrowser_->setHtml(HelpPageHtml());
    return;
  }
  helpBrowser_->setSource(QUrl::fromLocalFile(guide), QTextDocument::MarkdownResource);
  FitPicturesToWidth(*helpBrowser_->document(), QFileInfo(guide).absolutePath(), kHelpPictureWidth);
}

void MainWindow::BuildNavigationBar() {
  if (nav_) return;
  nav_ = MakeChild<NavigationBar>(navHost_, 65, 58, QColor(255, 255, 255), QColor(179, 71, 24),
                                  true, true);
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
  // Tab in reading order: the bar, then the collect page's controls from the address box on.
  QWidget* previous = nav_;
  for (QWidget* next : collectPage_->TabChain()) {
    setTabOrder(previous, next);
    previous = next;
  }
  // The start page shows first, and has no address box: the keys begin in the bar.
  nav_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::ShowStartBanner() {
  banner_->setPixmap(BannerPicture(1));
  bannerText_->clear();
}

void MainWindow::InstallTrayIcon() {
  if (!tray_) tray_ = MakeChild<TrayIcon>(this, systemMenu_);
}

void MainWindow::SelectNavItem(int index) {
  struct Mode {
    const std::string* word;
    const char* caption;
    const char* text;
  };
  const Mode modes[3] = {
      {&GBK("单品"), "宝贝地址：",
       "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个"},
      {&GBK("列表"), "列表地址：",
       "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集"},
      {&GBK("店铺"), "店铺地址：",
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
      pages_->setCurrentIndex(kCollectPage);
      collectPage_->ShowMode(*mode.word, QString::fromUtf8(mode.caption));
      // By mouse or by key alike, the address is what comes next.
      collectPage_->FocusAddressBox();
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

QString MainWindow::PackageFolderText() const {
  return QString::fromStdString(NativePath(context_->PackageFolder()));
}

void MainWindow::BringBack() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::RequestExit() {
  // What leaving would lose is said before the question is answered.
  QStringList warnings;
  if (const int unkept = collectPage_->UnkeptRows(); unkept > 0)
    warnings << QString::fromUtf8(messages::kExitUnkeptRowsBefore) + QString::number(unkept) +
                    QString::fromUtf8(messages::kExitUnkeptRowsAfter);
  if (collectPage_->RunGoing()) warnings << QString::fromUtf8(messages::kExitRunGoing);
  if (!UserDialogs::ConfirmExit(this, warnings)) return;
  // The program ends at once; a stopped run starts no further write before it does.
  collectPage_->StopRunForExit();
  emit ExitConfirmed();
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

void MainWindow::SetSavePathText(const QString& path) { collectPage_->SetSavePathText(path); }

void MainWindow::LoadSettings() { settingsPage_->LoadSettings(); }

std::shared_ptr<OperationLog> MainWindow::LogPort() const { return collectPage_->LogPort(); }

void MainWindow::SetExampleShopAddress(const QString& address) {
  collectPage_->SetExampleShopAddress(address);
}

void MainWindow::OfferUnfinishedRun() {
  // On the collect page, where the run it starts is shown.
  if (collectPage_) collectPage_->OfferUnfinishedRun();
}

}  // namespace kestrune
