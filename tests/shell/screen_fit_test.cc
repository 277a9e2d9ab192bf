// The window on a small screen with the system's scaling: run once per screen size and scaling
// (KESTRUNE_TEST_SCREEN="WIDTH HEIGHT PERCENT", the offscreen platform given a screen of that
// size and dots per inch). The window opens inside the screen's available area, and every
// button and box of every page can be brought inside the screen by scrolling, as Tab does.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>

#include "find_child.h"
#include "shell/completion_window.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class ScreenFitTest : public WindowTest {};

// Whether a widget is one a person works: a button or a box.
bool IsControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QAbstractItemView*>(w);
}

// The window's controls in sight now: shown, and not inside another control (a spin box's
// line edit, a list's scroll bars).
std::vector<QWidget*> ShownControls(QWidget& window) {
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!IsControl(w) || !w->isVisibleTo(&window) || w->window() != &window) continue;
    bool inner = false;
    for (QWidget* up = w->parentWidget(); up && up != &window; up = up->parentWidget())
      inner = inner || IsControl(up);
    if (!inner) controls.push_back(w);
  }
  return controls;
}

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

TEST_F(ScreenFitTest, EveryButtonAndBoxOfEveryPageCanBeBroughtInsideTheScreen) {
  const QByteArray given = qgetenv("KESTRUNE_TEST_SCREEN");
  if (given.isEmpty()) GTEST_SKIP() << "run by ctest once per screen";
  int width = 0, height = 0, percent = 0;
  QTextStream(given) >> width >> height >> percent;
  QScreen* screen = window_->screen();
  ASSERT_NE(screen, nullptr);
  // The system's scaling reaches the window: its pixels are the screen's over the scale.
  const double scale = percent / 100.0;
  EXPECT_NEAR(screen->geometry().width() * scale, width, 1.0);
  EXPECT_NEAR(screen->geometry().height() * scale, height, 1.0);
  EXPECT_NEAR(window_->devicePixelRatioF(), scale, 0.01);
  const QRect area = screen->availableGeometry();
  SCOPED_TRACE(given.toStdString());

  // Placed inside the area, its caption bar allowed for; as large as the form where it fits.
  const int caption = MainWindow::kHeight - MainWindow::kClientHeight;
  EXPECT_TRUE(area.contains(window_->frameGeometry())) << window_->frameGeometry().y();
  EXPECT_LE(window_->height() + caption, area.height());
  EXPECT_GE(window_->width(), MainWindow::kWidth);
  if (area.height() >= MainWindow::kClientHeight + caption) {
    EXPECT_EQ(window_->height(), MainWindow::kClientHeight);
  }
  EXPECT_TRUE(area.contains(GlobalRect(Child<QStatusBar>(*window_, "statusBar"))));

  auto* scroll = Child<QScrollArea>(*window_, "formScroll");
  const QRect shown = GlobalRect(scroll->viewport());
  EXPECT_TRUE(area.contains(shown));
  for (int item = 1; item <= 6; ++item) {
    SCOPED_TRACE(item);
    // The navigation bar is at the form's top, and reachable there.
    scroll->verticalScrollBar()->setValue(0);
    ClickNav(item);
    ASSERT_EQ(Child<NavigationBar>(*window_, "navigationBar")->SelectedIndex(), item);
    const std::vector<QWidget*> controls = ShownControls(*window_);
    ASSERT_FALSE(controls.empty());
    for (QWidget* control : controls) {
      // Scrolled as a person scrolls the form: until the whole control is in sight.
      const QRect onForm(control->mapTo(scroll->widget(), QPoint(0, 0)), control->size());
      if (scroll->isAncestorOf(control))
        scroll->ensureVisible(onForm.center().x(), onForm.center().y(), onForm.width() / 2 + 1,
                              onForm.height() / 2 + 1);
      // The form's own layout lets a few edges run past it by a pixel or two (the page control
      // sits at -3): what counts is the part the form draws.
      QRect at = GlobalRect(control);
      if (scroll->isAncestorOf(control)) at = at.intersected(GlobalRect(scroll->widget()));
      const std::string name = control->objectName().isEmpty()
                                   ? control->metaObject()->className()
                                   : control->objectName().toStdString();
      EXPECT_TRUE(area.contains(at)) << name;
      // Not cut by the window's edge: wholly in the part the scroll area shows.
      EXPECT_TRUE(GlobalRect(scroll->viewport()).contains(at) || !scroll->isAncestorOf(control))
          << name;
    }
  }
}

TEST_F(ScreenFitTest, TheCompletionWindowAndItsButtonsLieInsideTheAvailableArea) {
  const QByteArray given = qgetenv("KESTRUNE_TEST_SCREEN");
  if (given.isEmpty()) GTEST_SKIP() << "run by ctest once per screen";
  SCOPED_TRACE(given.toStdString());
  // A long path, as a deep package folder gives.
  CompletionWindow done({QStringLiteral("下载总数： 1000"), QStringLiteral("成功下载： 990"),
                         QStringLiteral("下载失败： 10"), QStringLiteral("图片下载失败： 3"),
                         QStringLiteral("数据包： ") + QString(120, QLatin1Char('d')),
                         QStringLiteral("失败列表： /p/x.failed.txt")},
                        QStringLiteral("/p"), window_.get());
  done.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&done));
  const QRect area = done.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(done.frameGeometry()));
  for (QPushButton* button : {done.closeButton, done.openFolderButton})
    EXPECT_TRUE(area.contains(GlobalRect(button)));
  done.close();
}

}  // namespace
}  // namespace kestrune
