#include "shell/screenshot_tour.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "sandbox/marketplace.h"
#include "shell/collect_page.h"
#include "shell/item_list_view.h"
#include "shell/main_window.h"
#include "shell/navigation_bar.h"
#include "shell/progress.h"
#include "shell/qt_child.h"
#include "shell/settings_page.h"
#include "shell/skin.h"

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

bool SavePicture(const QPixmap& picture, const QString& folder, const char* name) {
  const QString path = QDir(folder).filePath(QString::fromLatin1(name));
  const bool ok = !picture.isNull() && picture.save(path, "PNG");
  std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED", path.toLocal8Bit().constData());
  return ok;
}

void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF at = QPointF(widget->rect().center());
  const QPointF global = QPointF(widget->mapToGlobal(widget->rect().center()));
  QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, {});
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, {});
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {}) {
  if (!widget) return;
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

class Tour {
 public:
  Tour(MainWindow& window, sandbox::Marketplace& market, const QString& folder)
      : window_(window), market_(market), folder_(folder) {}

  bool Save(const QPixmap& picture, const char* name) {
    const bool ok = SavePicture(picture, folder_, name);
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
  void Fail(const char* what) {
    std::fprintf(stderr, "FAILED %s\n", what);
    ok_ = false;
  }
  // Where a person's keys go.
  QWidget* Focus() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : window_.focusWidget();
  }
  CollectPage* Page() { return window_.findChild<CollectPage*>(QStringLiteral("collectPage")); }
  void Nav(int index) {
    // Through the bar, as a click would, so its selection follows.
    NavigationBar* bar = window_.findChild<NavigationBar*>(QStringLiteral("navigationBar"));
    if (bar->SelectedIndex() == index) return;
    const QPointF at = QPointF(bar->ItemRect(index).center());
    const QPointF global = QPointF(bar->mapToGlobal(bar->ItemRect(index).center()));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(bar, &press);
    QCoreApplication::sendEvent(bar, &release);
  }
  // The next modal window that comes up gets answer, from inside its own event loop; call it
  // before the click that opens the window.
  void WhenModal(const std::function<void(QWidget*)>& answer) {
    auto* poll = MakeChild<QTimer>(&window_);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, answer, tries = 0]() mutable {
      QWidget* modal = QApplication::activeModalWidget();
      if ((!modal || !modal->isVisible()) && ++tries < 500) return;
      poll->stop();
      poll->deleteLater();
      if (!modal || !modal->isVisible()) return Fail("no dialog came up");
      Pause(300);  // painted
      answer(modal);
      if (modal->isVisible()) {
        Fail("a dialog stayed open");
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      }
    });
    poll->start();
  }
  // A practice address through its start-page button, then Enter in the address box.
  void AddPractice(const char* button) {
    Nav(1);
    auto* use = window_.findChild<QPushButton*>(QString::fromLatin1(button));
    if (!use || !use->isVisible()) return Fail(button);
    Click(use);
    Key(Focus(), Qt::Key_Return);
    if (!Serve([&] { return !Page()->AddingToList() && !Page()->Crawling(); }, 120000))
      Fail("the add did not finish");
  }

  // "清空": rows that are nowhere else are asked about first, answered "是".
  void ClearList() {
    if (Page()->UnkeptRows() > 0)
      WhenModal([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) Click(box->button(QMessageBox::Yes));
      });
    Click(window_.findChild<QPushButton*>(QStringLiteral("clearRows")));
  }

  int Run() {
    QDir().mkpath(folder_);
    if (!QFileInfo::exists(QDir(folder_).filePath(QStringLiteral("splash.png"))))
      Fail("start-up showed no splash picture");
    window_.activateWindow();
    Serve([&] { return QApplication::activeWindow() == &window_; }, 3000);

    // As start-up leaves it: the start page with the practice addresses.
    ShootWindow("start.png");

    AddPractice("practiceItem");
    ShootWindow("collect-single.png");
    ClearList();
    AddPractice("practiceCategory");
    ShootWindow("collect-list.png");
    ClearList();
    AddPractice("practiceShop");
    ShootWindow("collect-shop.png");

    // The list menu, right-clicked over the second row of the filled list.
    ItemListView* list = window_.findChild<ItemListView*>(QStringLiteral("itemList"));
    if (list->RowCount() > 1) {
      const QRect second = list->visualRect(list->model()->index(1, 0));
      QWidget* viewport = list->viewport();
      const QPoint at = second.center() + QPoint(-120, 0);
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                        Qt::RightButton, Qt::RightButton, {});
      QCoreApplication::sendEvent(viewport, &press);
      QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
      QCoreApplication::sendEvent(viewport, &menu);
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
    SettingsError();

    Nav(6);
    ShootWindow("help.png");

    // "退出系统" opens the real confirmation; cancelled, the program goes on.
    WhenModal([this](QWidget* modal) {
      Save(modal->grab(), "exit-confirmation.png");
      ShootOverWindow("exit-confirmation-over-window.png");
      if (auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("exitCancel")))
        Click(cancel);
    });
    Nav(7);

    Nav(4);
    ChooseSavePath();
    CollectAndFinish();
    FollowTheShop();
    return ok_ ? 0 : 1;
  }

 private:
  // "保存配置" with "价格调整" ticked and its percentage emptied: the box is named in a message.
  void SettingsError() {
    SettingsPage* page = window_.findChild<SettingsPage*>(QStringLiteral("settingsPage"));
    auto* adjust = page->findChild<QCheckBox*>(QStringLiteral("adjustPrice"));
    auto* percent = page->findChild<QLineEdit*>(QStringLiteral("pricePercent"));
    auto* save = page->findChild<QPushButton*>(QStringLiteral("saveSettings"));
    if (!adjust || !percent || !save) return Fail("the settings boxes");
    const bool wasTicked = adjust->isChecked();
    if (!wasTicked) Click(adjust);
    Click(percent);
    if (Focus() != percent) percent->setFocus();
    Key(Focus(), Qt::Key_A, Qt::ControlModifier);
    Key(Focus(), Qt::Key_Backspace);
    WhenModal([this](QWidget* modal) {
      ShootOverWindow("settings-error.png");
      Save(modal->grab(), "settings-error-message.png");
      if (auto* box = qobject_cast<QMessageBox*>(modal)) Click(box->button(QMessageBox::Ok));
    });
    Click(save);
    // Back as it was, so the run below prices as the settings file says.
    percent->setText(QStringLiteral("100"));
    if (!wasTicked) Click(adjust);
  }

  // "更改" opens the real save dialog; the file name is typed into it and saved.
  void ChooseSavePath() {
    const QString path = QDir(folder_).filePath(QStringLiteral("package/shop.csv"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    WhenModal([this, path](QWidget* modal) {
      ShootOverWindow("save-dialog.png");
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      if (!dialog || !name || !buttons) {
        Fail("the save dialog's controls");
        return;
      }
      name->setText(path);
      for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) return Click(button);
      Fail("the save dialog's save button");
    });
    Click(window_.findChild<QPushButton*>(QStringLiteral("changePath")));
    if (window_.findChild<QLineEdit*>(QStringLiteral("savePathBox"))->text() !=
        QDir::toNativeSeparators(path))
      Fail("the save dialog did not set the path");
  }

  void CollectAndFinish() {
    // Slowed answers keep the run going long enough to show its progress bar half way.
    market_.SetDelayMs(40);
    Click(window_.findChild<QPushButton*>(QStringLiteral("generate")));
    if (auto* progress = window_.findChild<StatusProgress*>()) {
      QProgressBar* bar = progress->runBar();
      if (Serve([&] { return !bar->isHidden() && bar->value() * 3 >= bar->maximum(); }, 60000))
        Save(window_.grab(), "collect-running.png");
      else
        Fail("the run showed no progress");
    }
    market_.SetDelayMs(0);
    Serve([&] { return Page()->lastCompletionWindow() != nullptr; }, 300000);
    if (Page()->lastCompletionWindow()) {
      ShootWindow("collect-done.png");
      ShootScreen("completion.png");
      Save(Page()->lastCompletionWindow()->grab(), "completion-window.png");
    } else {
      Fail("the run did not finish");
    }
  }

  // A week later: two prices changed in the shop, collected again into shop-2.csv, compared
  // with the package just written (the box proposes it).
  void FollowTheShop() {
    // Closed, the window is deleted, and a later one may be made at its address: a guarded
    // pointer tells them apart.
    const QPointer<CompletionWindow> first = Page()->lastCompletionWindow();
    if (!first) return;
    first->close();
    auto* generate = window_.findChild<QPushButton*>(QStringLiteral("generate"));
    if (!Serve([&] { return generate->isEnabled(); }, 60000)) return Fail("the run did not end");
    ItemListView* list = window_.findChild<ItemListView*>(QStringLiteral("itemList"));
    for (int row = 0; row < 2 && row < list->RowCount(); ++row)
      market_.ChangeItem(list->Cell(row, ItemColumn::kId),
                         [](sandbox::CatalogueItem& item) { item.price = "88.00"; });
    auto* savePath = window_.findChild<QLineEdit*>(QStringLiteral("savePathBox"));
    savePath->setText(
        QDir::toNativeSeparators(QDir(folder_).filePath(QStringLiteral("package/shop-2.csv"))));
    auto* compare = window_.findChild<QCheckBox*>(QStringLiteral("compareWithEarlier"));
    Click(compare);
    if (!compare->isChecked()) return Fail("the comparison box");
    Click(generate);
    if (!Serve(
            [&] {
              return Page()->lastCompletionWindow() &&
                     (first.isNull() || Page()->lastCompletionWindow() != first);
            },
            300000))
      return Fail("the comparison did not finish");
    ShootWindow("follow-done.png");
    Save(Page()->lastCompletionWindow()->grab(), "follow-completion-window.png");
  }

  MainWindow& window_;
  sandbox::Marketplace& market_;
  QString folder_;
  bool ok_ = true;
};

}  // namespace

bool SaveSplashPicture(QWidget& splash, const std::string& folder) {
  const QString dir = QString::fromStdString(folder);
  QDir().mkpath(dir);
  Pause(300);  // painted
  return SavePicture(splash.grab(), dir, "splash.png");
}

int RunScreenshotTour(MainWindow& window, sandbox::Marketplace& market, const std::string& folder) {
  Tour tour(window, market, QString::fromStdString(folder));
  return tour.Run();
}

}  // namespace kestrune
