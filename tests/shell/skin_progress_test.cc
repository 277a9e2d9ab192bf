// The skin and its tint sliders, the memory-trim timer and the status-bar progress bars.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/list_crawler.h"
#include "engine/memory_item_list.h"
#include "engine/run_controller.h"
#include "find_child.h"
#include "progress_polls.h"
#include "shell/collect_page.h"
#include "shell/gui_gate.h"
#include "shell/housekeeping.h"
#include "shell/item_list_view.h"
#include "shell/progress.h"
#include "shell/run_observer.h"
#include "shell/skin.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class SkinTest : public WindowTest {
 protected:
  // A release on a slider after moving it, as the mouse does.
  void Move(int which, int position) {
    QSlider* slider = Child<QSlider>(*window_, QStringLiteral("tintSlider%1").arg(which));
    slider->setSliderDown(true);
    slider->setValue(position);
    slider->setSliderDown(false);
  }
};

TEST_F(SkinTest, SlidersSitOutsideTheWindowWithTheirRanges) {
  const int tops[] = {88, 113, 137}, ends[] = {361, 201, 201}, starts[] = {180, 101, 101};
  for (int i = 1; i <= 3; ++i) {
    QSlider* slider = Child<QSlider>(*window_, QStringLiteral("tintSlider%1").arg(i));
    EXPECT_EQ(slider->geometry(), QRect(760, tops[i - 1], 125, 20)) << i;
    EXPECT_EQ(slider->maximum(), ends[i - 1]);
    EXPECT_EQ(slider->value(), starts[i - 1]);
  }
}

TEST_F(SkinTest, FirstReleaseReplacesTheStartTintWithTheStoredValues) {
  InstallSkin(*window_);
  EXPECT_EQ(AppliedSkinTint(), kStartTint);
  const QColor started = QApplication::palette().color(QPalette::Window);

  Move(2, 150);  // slider 2 once: hue 0, the new saturation, brightness 0
  EXPECT_EQ(AppliedSkinTint(), (SkinTint{0, 49, 0}));
  EXPECT_EQ(window_->State().skinSaturation, 49);
  EXPECT_NE(QApplication::palette().color(QPalette::Window), started);

  Move(1, 200);
  EXPECT_EQ(AppliedSkinTint(), (SkinTint{19, 49, 0}));
  Move(3, 1);
  EXPECT_EQ(AppliedSkinTint(), (SkinTint{19, 49, -100}));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgb(), QColor(0, 0, 0).rgb());
  Move(1, 0);
  EXPECT_EQ(window_->State().skinHue, -181);  // the bottom of slider 1's range

  // The slider's value alone (no release) sends nothing.
  Child<QSlider>(*window_, QStringLiteral("tintSlider%1").arg(3))->setValue(150);
  EXPECT_EQ(AppliedSkinTint().brightness, -100);
}

TEST_F(SkinTest, TheNavigationBarHostKeepsItsOwnColours) {
  auto* host = window_->findChild<QLabel*>(QStringLiteral("navHost"));
  ASSERT_NE(host, nullptr);
  const QColor before = host->palette().color(QPalette::Window);
  InstallSkin(*window_);
  Move(1, 90);
  EXPECT_EQ(host->palette().color(QPalette::Window), before);
  EXPECT_NE(QApplication::palette().color(QPalette::Window), before);
}

// The look reaches what the system's own style would draw its own way: a right-clicked row is
// painted in the look's highlight, and the lists, menus and edit boxes use the look's font.
TEST_F(SkinTest, TheLooksStyleHighlightsTheRightClickedRowAndEveryBoxShowsItsText) {
  // As start-up does it: the style and font first, then the window.
  window_.reset();
  InstallSkinStyle();
  window_ = std::make_unique<MainWindow>(context_);
  window_->BuildNavigationBar();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  InstallSkin(*window_);
  // Under the look's style sheet the style is wrapped; the wrapped one is Fusion.
  const QStyle* style = QApplication::style();
  if (const auto* wrapped = style->findChild<QStyle*>()) style = wrapped;
  EXPECT_EQ(style->name().toLower(), QStringLiteral("fusion"));
  ClickNav(2);
  auto* list = Child<ItemListView>(*window_, "itemList");
  for (const char* id : {"1", "2", "3"}) list->AppendRow({"t", "9.90", "http://a/", id});
  const QRect row = list->visualRect(list->model()->index(1, 0));
  // The right button selects the row; the menu request follows it, as the system sends it.
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row.center());
  QContextMenuEvent request(QContextMenuEvent::Mouse, row.center(),
                            list->viewport()->mapToGlobal(row.center()));
  QApplication::sendEvent(list->viewport(), &request);
  auto* menu = Child<QMenu>(*window_, "listMenu");
  ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
  // A point of the row without text, far right in the title column.
  const QImage shot = list->viewport()->grab().toImage();
  const QPoint blank(row.right() - 4, row.center().y());
  // The style may shade the highlight a little, never trade it for a colour of its own.
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <=
           30;
  };
  const QColor painted = shot.pixelColor(blank * shot.devicePixelRatio());
  EXPECT_TRUE(near(painted, QApplication::palette().color(QPalette::Highlight)))
      << painted.name().toStdString() << " for "
      << QApplication::palette().color(QPalette::Highlight).name().toStdString();
  EXPECT_FALSE(near(painted, QApplication::palette().color(QPalette::Base)));
  const QString family = QApplication::font().families().value(0);
  EXPECT_FALSE(family.isEmpty());
  for (QWidget* w : {static_cast<QWidget*>(list), static_cast<QWidget*>(menu)})
    EXPECT_EQ(w->font().families().value(0), family) << w->metaObject()->className();
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());

  // Edit boxes centre their text by its glyph box: one taller than the box would draw the text
  // above the box's top edge.
  int boxes = 0;
  for (QWidget* page : {window_->findChild<QWidget*>(QStringLiteral("collectPage")),
                        window_->findChild<QWidget*>(QStringLiteral("settingsPage"))}) {
    ASSERT_NE(page, nullptr);
    for (QWidget* box : page->findChildren<QWidget*>()) {
      if (!qobject_cast<QLineEdit*>(box) && !qobject_cast<QComboBox*>(box) &&
          !qobject_cast<QAbstractSpinBox*>(box))
        continue;
      ++boxes;
      const QFontMetrics metrics(box->font());
      const int glyphs =
          std::max(metrics.boundingRect(QString::fromUtf8("宝贝地址 http://Ag_|")).height(),
                   metrics.height());
      EXPECT_LE(glyphs + 2, box->contentsRect().height()) << box->objectName().toStdString();
    }
  }
  EXPECT_GE(boxes, 10);
}

TEST(SkinTintTest, HueTurnsSaturationAndBrightnessScale) {
  struct Case {
    QColor base;
    SkinTint tint;
    QColor expected;
  } cases[] = {
      {QColor::fromHsv(200, 100, 200), {0, 0, 0}, QColor::fromHsv(200, 100, 200)},
      {QColor::fromHsv(200, 100, 200), {180, 0, 0}, QColor::fromHsv(20, 100, 200)},
      {QColor::fromHsv(20, 100, 200), {-30, 0, 0}, QColor::fromHsv(350, 100, 200)},
      {QColor::fromHsv(200, 100, 200), {0, -100, 0}, QColor::fromHsv(-1, 0, 200)},
      {QColor::fromHsv(200, 100, 200), {0, 100, 0}, QColor::fromHsv(200, 200, 200)},
      {QColor::fromHsv(200, 200, 200), {0, 100, 0}, QColor::fromHsv(200, 255, 200)},
      {QColor::fromHsv(200, 100, 200), {0, 0, 100}, QColor::fromHsv(200, 100, 255)},
      {QColor::fromHsv(200, 100, 200), {0, 0, -100}, QColor::fromHsv(200, 100, 0)},
      {QColor::fromHsv(200, 100, 200), {0, 0, -50}, QColor::fromHsv(200, 100, 100)},
      {QColor(128, 128, 128), {90, 50, 0}, QColor(128, 128, 128)},  // grey has no hue
  };
  for (const Case& c : cases)
    EXPECT_EQ(TintColor(c.base, c.tint).rgb(), c.expected.rgb())
        << c.tint.hue << " " << c.tint.saturation << " " << c.tint.brightness;
}

TEST_F(SkinTest, MemoryTrimTimerRunsEveryThreeSecondsOnce) {
  StartHousekeeping(*window_);
  StartHousekeeping(*window_);
  const QList<QTimer*> timers =
      window_->findChildren<QTimer*>(QStringLiteral("memoryTrimTimer"), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(timers.size(), 1);
  EXPECT_EQ(timers[0]->interval(), 3000);
  EXPECT_TRUE(timers[0]->isActive());
  EXPECT_FALSE(timers[0]->isSingleShot());
  TrimMemory();  // callable at any time
}

class ProgressTest : public WindowTest {
 protected:
  StatusProgress& Progress() {
    return *window_->findChild<StatusProgress*>(QStringLiteral("statusProgress"));
  }

  // Item requests wait here until the test lets some through (each then fails: no body), or the
  // run is stopped.
  struct HeldRequests {
    std::mutex mutex;
    std::condition_variable released;
    int allowed = 0;
    void Let(int count) {
      std::lock_guard<std::mutex> lock(mutex);
      allowed += count;
      released.notify_all();
    }
  };

  // Starts a run of `items` rows through the window's ports as the current run.
  SessionRefusal StartHeldRun(HeldRequests& held, int items) {
    std::vector<ItemRow> rows;
    for (int i = 1; i <= items; ++i) rows.push_back({"t", "", "http://x/", std::to_string(i)});
    SessionRequest setup;
    setup.items = std::make_shared<MemoryItemList>(rows);
    setup.settings.failureHandling = PictureFailureMode::kRetryThenDelete;
    setup.credentials = CredentialPool{{"key", "secret"}};
    setup.savePath = dir_.Path("held.csv");
    setup.itemGetUrl = [](std::string_view id, const CredentialPair&) { return std::string(id); };
    setup.download = [](std::string_view, const std::function<bool()>&) {
      return DownloadResult();
    };
    setup.fetchPage = [&held](std::string_view, const std::function<bool()>& stop) {
      std::unique_lock<std::mutex> lock(held.mutex);
      while (held.allowed == 0 && !stop())
        held.released.wait_for(lock, std::chrono::milliseconds(20));
      if (held.allowed > 0) --held.allowed;
      return std::string();
    };
    auto observer = std::make_shared<RunObserver>(GuiGate::Create(),
                                                  Child<CollectPage>(*window_, "collectPage"));
    const SessionRefusal refusal =
        CollectionSession::Start(std::move(setup), observer, window_->State().collection).refusal;
    if (refusal == SessionRefusal::kNone) observer->Watch(window_->State().collection);
    return refusal;
  }
};

TEST_F(ProgressTest, RunBarShowsFinishedItemsEndsAtTheTotalAndGoesOnStop) {
  QProgressBar* bar = Progress().runBar();
  EXPECT_TRUE(bar->isHidden());
  HeldRequests held;
  ASSERT_EQ(StartHeldRun(held, 10), SessionRefusal::kNone);
  ASSERT_TRUE(WaitUntil([&] { return !bar->isHidden(); }));
  EXPECT_EQ(bar->maximum(), 10);
  EXPECT_EQ(bar->value(), 0);
  held.Let(3);
  ASSERT_TRUE(WaitUntil([&] { return bar->value() == 3; }));
  EXPECT_EQ(bar->text(), Utf8("宝贝 3/10"));
  held.Let(4);
  ASSERT_TRUE(WaitUntil([&] { return bar->value() == 7; }));

  // The run has ended (no item gave a row, so no package) and the workers have gone: the count
  // stays.
  held.Let(3);
  CollectionRun& first = window_->State().collection->Run();
  ASSERT_TRUE(WaitUntil([&] { return first.Snapshot().ended && !first.Snapshot().active; }));
  ASSERT_TRUE(WaitForPolls(Progress(), 2));
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(bar->text(), Utf8("宝贝 10/10"));
  // The window has said that nothing was collected.
  const QList<UserDialogs::Message> said = UserDialogs::TakeMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].text.startsWith(Utf8("没有采集到任何宝贝，未生成数据包。")));

  ASSERT_EQ(StartHeldRun(held, 4), SessionRefusal::kNone);
  ASSERT_TRUE(WaitUntil([&] { return bar->maximum() == 4 && !bar->isHidden(); }));
  CollectionRun& stopped = window_->State().collection->Run();
  window_->State().collection->Stop();  // workers may still be leaving
  ASSERT_TRUE(WaitUntil([&] { return bar->isHidden(); }));
  ASSERT_TRUE(WaitUntil([&] { return !stopped.Snapshot().active; }));
}

TEST_F(ProgressTest, CrawlBarShowsPagesReadWhileTheCrawlRuns) {
  QProgressBar* bar = Progress().crawlBar();
  DiscoveryState& discovery = *window_->State().discovery;
  discovery.totalPages = 4;
  discovery.pagesRead = 1;
  auto crawl = std::make_shared<CrawlerThreads>(1);
  Child<CollectPage>(*window_, "collectPage")->AddToListDone(crawl);
  ASSERT_TRUE(WaitUntil([&] { return !bar->isHidden(); }));
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 1);
  discovery.pagesRead = 4;
  ASSERT_TRUE(WaitUntil([&] { return bar->value() == 4; }));
  crawl->ThreadEnded();
  ASSERT_TRUE(WaitUntil([&] { return bar->isHidden(); }));
  EXPECT_TRUE(Progress().runBar()->isHidden());
}

}  // namespace
}  // namespace kestrune
