#include "shell/screenshot_tour.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QThread>
#include <cstdio>

#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "shell/exit_confirmation.h"
#include "shell/item_list_view.h"
#include "shell/main_window.h"
#include "shell/navigation_bar.h"
#include "shell/progress.h"
#include "shell/qt_text.h"
#include "shell/skin.h"
#include "shell/splash.h"
#include "shell/user_dialogs.h"

namespace kestrune {
namespace {

template <typename Condition>
bool Serve(Condition condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void Pause(int ms) {
  Serve([] { return false; }, ms);
}

class Tour {
 public:
  Tour(MainWindow& window, sandbox::Marketplace& market, const QString& folder)
      : window_(window), market_(market), folder_(folder) {}

  bool Save(const QPixmap& picture, const char* name) {
    const QString path = QDir(folder_).filePath(QString::fromLatin1(name));
    const bool ok = !picture.isNull() && picture.save(path, "PNG");
    std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED", path.toLocal8Bit().constData());
    ok_ = ok_ && ok;
    return ok;
  }
  void ShootWindow(const char* name) {
    Pause(250);
    Save(window_.grab(), name);
  }
  void ShootScreen(const char* name) {
    Pause(400);
    QScreen* screen = QGuiApplication::primaryScreen();
    Save(screen ? screen->grabWindow(0) : QPixmap(), name);
  }
  // The part of the screen the window covers, with whatever pops up over it.
  void ShootOverWindow(const char* name) {
    Pause(400);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = window_.frameGeometry();
    Save(
        screen ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()) : QPixmap(),
        name);
  }
  void Nav(int index) {
    // Through the bar, as a click would, so its selection follows.
    NavigationBar* bar = window_.findChild<NavigationBar*>(QStringLiteral("navigationBar"));
    if (bar->SelectedIndex() != index) {
      QMouseEvent press(QEvent::MouseButtonPress, bar->ItemRect(index).center(),
                        bar->mapToGlobal(bar->ItemRect(index).center()), Qt::LeftButton,
                        Qt::LeftButton, {});
      QMouseEvent release(QEvent::MouseButtonRelease, bar->ItemRect(index).center(),
                          bar->mapToGlobal(bar->ItemRect(index).center()), Qt::LeftButton,
                          Qt::NoButton, {});
      QCoreApplication::sendEvent(bar, &press);
      QCoreApplication::sendEvent(bar, &release);
    }
  }
  void Add(const std::string& address) {
    window_.findChild<QLineEdit*>(QStringLiteral("addressBox"))->setText(ToQString(address));
    window_.findChild<QPushButton*>(QStringLiteral("addToList"))->click();
    Serve([&] { return !window_.AddingToList() && !window_.Crawling(); }, 120000);
  }

  int Run() {
    QDir().mkpath(folder_);
    Splash splash;
    splash.SetStatus(QStringLiteral("正在加载预定信息--"));
    splash.SetProgress(65);
    splash.show();
    Pause(300);
    Save(splash.grab(), "splash.png");
    splash.close();

    ShootWindow("start.png");

    const auto& items = market_.Items().Items();
    const std::string itemBase = "http://" + market_.ItemHost() + "/item.htm?id=";
    Nav(2);
    for (std::size_t i = 0; i < 3 && i < items.size(); ++i) Add(itemBase + items[i].numIid);
    ShootWindow("collect-single.png");

    window_.findChild<ItemListView*>(QStringLiteral("itemList"))->ClearRows();
    Nav(3);
    const auto shopItems = sandbox::ShopItems(market_.Items(), 1);
    if (!shopItems.empty()) {
      const std::string category = sandbox::MarketCategoryOf(market_.Items(), *shopItems[0]);
      Add("http://" + market_.ShopHost() + "/category-" + category + ".htm");
    }
    ShootWindow("collect-list.png");

    window_.findChild<ItemListView*>(QStringLiteral("itemList"))->ClearRows();
    Nav(4);
    Add(sandbox::DemoShopAddress(market_));
    ShootWindow("collect-shop.png");

    // The list menu, right-clicked over the second row of the filled list.
    ItemListView* list = window_.findChild<ItemListView*>(QStringLiteral("itemList"));
    if (list->RowCount() > 1) {
      const QModelIndex second = list->model()->index(1, 0);
      list->setCurrentIndex(second);
      const QPoint at = list->visualRect(second).center() + QPoint(-120, 0);
      emit list->customContextMenuRequested(at);
      ShootOverWindow("list-menu.png");
      window_.findChild<QMenu*>(QStringLiteral("listMenu"))->close();
    }

    Nav(5);
    ShootWindow("settings.png");
    // A tint change through the second slider, as a release on it sends it; then back.
    QSlider* saturation = window_.findChild<QSlider*>(QStringLiteral("tintSlider2"));
    saturation->setSliderDown(true);
    saturation->setValue(170);
    saturation->setSliderDown(false);
    ShootWindow("settings-tint.png");
    AdjustHSV(kStartTint.hue, kStartTint.saturation, kStartTint.brightness);
    Nav(6);
    ShootWindow("help.png");

    {
      ExitConfirmation confirm(&window_);
      confirm.show();
      Pause(250);
      Save(confirm.grab(), "exit-confirmation.png");
    }

    Nav(4);
    UserDialogs::SetTestMode(true);
    UserDialogs::QueueFileName(QDir(folder_).filePath(QStringLiteral("package/shop.csv")));
    QDir().mkpath(QDir(folder_).filePath(QStringLiteral("package")));
    window_.ChangeSavePath();
    // Slowed answers keep the run going long enough to show its progress bar half way.
    market_.SetDelayMs(40);
    window_.findChild<QPushButton*>(QStringLiteral("generate"))->click();
    if (auto* progress = window_.findChild<StatusProgress*>()) {
      QProgressBar* bar = progress->runBar();
      if (Serve([&] { return !bar->isHidden() && bar->value() * 3 >= bar->maximum(); }, 60000))
        Save(window_.grab(), "collect-running.png");
    }
    market_.SetDelayMs(0);
    Serve([&] { return window_.lastCompletionWindow() != nullptr; }, 300000);
    if (window_.lastCompletionWindow()) {
      ShootWindow("collect-done.png");
      ShootScreen("completion.png");
      Save(window_.lastCompletionWindow()->grab(), "completion-window.png");
    } else {
      std::fprintf(stderr, "FAILED the run did not finish\n");
      ok_ = false;
    }
    return ok_ ? 0 : 1;
  }

 private:
  MainWindow& window_;
  sandbox::Marketplace& market_;
  QString folder_;
  bool ok_ = true;
};

}  // namespace

int RunScreenshotTour(MainWindow& window, sandbox::Marketplace& market, const std::string& folder) {
  Tour tour(window, market, QString::fromStdString(folder));
  return tour.Run();
}

}  // namespace kestrune
