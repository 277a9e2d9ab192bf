/*
 * Drives the navigation bar, alone and inside the main window, with synthetic mouse, key and focus
 * events, and checks what a user would see. The bar tests build a bar on a bare host widget and
 * need it exposed before they click, hover or compare pixels. The window tests go through ClickNav
 * and then read the widgets by object name, with the collection mode read from the window's state.
 * That state carries over from one click to the next, so the order of clicks inside a test is part
 * of what it checks. Two further tests cover the icon resources and the lookup of the guide file.
 */
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include "find_child.h"
#include "shell/page_texts.h"
#include "shell/pictures.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

// Items are 65 wide and start every 70 pixels from x = 5, so item i begins at 5 + 70 * (i - 1):
// item 7 at 5 + 420 = 425. Indexes count from 1.
TEST(NavigationBarTest, GeometryPreselectionAndCallbackOnlyOnChange) {
  QWidget host;
  host.resize(736, 64);
  NavigationBar bar(&host, 65, 58, Qt::white, QColor(179, 71, 24), true, true);
  std::vector<int> calls;
  // Set before the first AddItem, so that a call made by the preselection of item 1 would land in
  // calls and fail the check below.
  bar.SetSelectionCallback([&](int index) { calls.push_back(index); });
  for (int i = 1; i <= 7; ++i) bar.AddItem(QPixmap(), QString::number(i));
  bar.AddSeparator(5);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  EXPECT_EQ(bar.geometry(), QRect(0, 0, 736, 64));
  EXPECT_EQ(bar.ItemRect(1), QRect(5, 0, 65, 58));
  EXPECT_EQ(bar.ItemRect(7), QRect(425, 0, 65, 58));
  // Item 5 covers x 285 to 349 and item 6 starts at 355; the separator stands in the middle of
  // that five-pixel gap.
  EXPECT_EQ(bar.SeparatorX(5), 352);
  EXPECT_EQ(bar.SelectedIndex(), 1);  // the first item, without a callback
  EXPECT_TRUE(calls.empty());

  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.ItemRect(1).center());
  EXPECT_TRUE(calls.empty()) << "clicking the selected item calls nothing";
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.ItemRect(3).center());
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.ItemRect(3).center());
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(72, 30));  // the gap after item 1
  // Four clicks give one call: item 1 was selected already, the second click on item 3 changes
  // nothing, and x = 72 lies between item 1 (ends at 69) and item 2 (starts at 75).
  EXPECT_EQ(calls, std::vector<int>{3});
  EXPECT_EQ(bar.SelectedIndex(), 3);
  // The flag kept in each item has to agree with SelectedIndex(), so the earlier selection must
  // have been cleared as well as the new one set.
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(bar.Item(i).selected, i == 3) << i;
}

// The icons come from resources (SVG, or PNG drawn at build time): each must be there at its size
// and show something opaque in the middle, whichever form this build carries.
TEST(NavigationIconTest, EveryItemHasItsIconAtItsSize) {
  for (int index = 1; index <= 7; ++index) {
    SCOPED_TRACE(index);
    const QPixmap icon = NavIcon(index);
    ASSERT_FALSE(icon.isNull());
    // The first icon is twice as large as the other six. The size is compared in
    // device-independent pixels, so a high-density pixmap passes too.
    const int side = index == 1 ? 256 : 128;
    EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(side, side));
    const QImage image = icon.toImage();
    int opaque = 0;
    // Looks at the middle half in each direction, a quarter of the picture. The limit of 1/40 of
    // the whole is therefore a tenth of that region: for 128 × 128, more than 409 of 4096 pixels.
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
      for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
        opaque += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(opaque, image.width() * image.height() / 40);
  }
  // Indexes just outside 1 to 7 give a null pixmap.
  EXPECT_TRUE(NavIcon(0).isNull());
  EXPECT_TRUE(NavIcon(8).isNull());
}

// Hover is a matter of x alone: a point below an item's 58 pixels but still on the bar counts as
// over the item. 0 stands for no item.
TEST(NavigationBarTest, HoverFollowsTheHorizontalPositionOnly) {
  QWidget host;
  host.resize(736, 64);
  NavigationBar bar(&host, 65, 58, Qt::white, QColor(179, 71, 24), true, true);
  for (int i = 1; i <= 7; ++i) bar.AddItem(QPixmap(), QString::number(i));
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  // y = 62 is below item 2 and still hovers it; x = 489 is the last pixel of item 7 (425 + 65 -
  // 1); 72 is in a gap and 600 is past the last item.
  const struct {
    QPoint at;
    int hovered;
  } cases[] = {{{10, 5}, 1}, {{100, 62}, 2}, {{72, 30}, 0}, {{489, 30}, 7}, {{600, 30}, 0}};
  // The event goes straight to the bar with no button held, so the result does not depend on where
  // the real pointer is.
  auto move = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, bar.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&bar, &event);
  };
  for (const auto& c : cases) {
    move(c.at);
    EXPECT_EQ(bar.HoveredIndex(), c.hovered) << c.at.x();
  }
  // The last case above ended with nothing hovered. Item 2 is hovered again first, or the check
  // after the leave event would pass without the event doing anything.
  move(QPoint(100, 20));
  EXPECT_EQ(bar.HoveredIndex(), 2);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&bar, &leave);
  EXPECT_EQ(bar.HoveredIndex(), 0);
}

// Compares grabs of item 3 in four states: plain, hovered, held down and selected. Pictures and
// captions are empty, so the sampled pixels show the fills and not an icon or a letter.
TEST(NavigationBarTest, HoveredSelectedAndPressedItemsLookDifferent) {
  QWidget host;
  host.resize(736, 64);
  const QColor background(179, 71, 24);
  NavigationBar bar(&host, 65, 58, Qt::white, background, true, true);
  for (int i = 1; i <= 7; ++i) bar.AddItem(QPixmap(), QString());
  bar.AddSeparator(5);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const QRect item3 = bar.ItemRect(3);
  // The crop makes coordinates relative to item 3, whereas the separator below is sampled in the
  // whole bar's coordinates.
  auto look = [&] { return bar.grab().toImage().copy(item3); };

  const QImage plain = look();
  EXPECT_EQ(plain.pixelColor(item3.width() / 2, 5), background);
  const QImage separator = bar.grab().toImage();
  // The separator is darker than the background at mid-height and does not reach up to y = 2.
  EXPECT_LT(separator.pixelColor(352, 30).lightness(), background.lightness());
  EXPECT_EQ(separator.pixelColor(352, 2), background);

  QMouseEvent move(QEvent::MouseMove, item3.center(), bar.mapToGlobal(item3.center()), Qt::NoButton,
                   Qt::NoButton, {});
  QApplication::sendEvent(&bar, &move);
  const QImage hovered = look();
  EXPECT_GT(hovered.pixelColor(item3.width() / 2, 5).lightness(), background.lightness());

  QMouseEvent press(QEvent::MouseButtonPress, item3.center(), bar.mapToGlobal(item3.center()),
                    Qt::LeftButton, Qt::LeftButton, {});
  // The press is sent without its release, so the grab catches the item while the button is still
  // down.
  QApplication::sendEvent(&bar, &press);
  const QImage pressed = look();
  QMouseEvent release(QEvent::MouseButtonRelease, item3.center(), bar.mapToGlobal(item3.center()),
                      Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(&bar, &release);
  QEvent leave(QEvent::Leave);
  // Without the leave event the item would still be hovered after the release, and the grab would
  // not show the selected look by itself.
  QApplication::sendEvent(&bar, &leave);
  const QImage selected = look();

  EXPECT_NE(hovered, plain);
  EXPECT_NE(pressed, hovered);
  EXPECT_NE(selected, plain);
  EXPECT_NE(selected, pressed);
  // The pressed fill grows towards the bottom, the selected one fades out by the middle.
  EXPECT_GT(pressed.pixelColor(item3.width() / 2, 52).lightness(),
            pressed.pixelColor(item3.width() / 2, 6).lightness());
  EXPECT_GT(selected.pixelColor(item3.width() / 2, 6).lightness(),
            selected.pixelColor(item3.width() / 2, 45).lightness());
}

// Gives these tests a suite name of their own over WindowTest. GoogleTest builds a new fixture
// object for each test, so no test relies on clicks made in another.
class NavigationTableTest : public WindowTest {};

// Clicks through items 1 to 6 and compares page, banner, caption, address box and mode after each.
// Item 7 is left out because it asks about leaving the program.
TEST_F(NavigationTableTest, EachItemShowsItsPageBannerCaptionAndMode) {
  struct Row {
    int index;
    int page;
    const char* bannerText;
    const char* caption;
    const char* box;
    const char* mode;
  };
  // The order matters. Items 2, 3 and 4 set a mode; 5, 6 and 1 set none, so their rows expect the
  // shop caption, hint and mode left by item 4.
  const Row rows[] = {
      {2, 1, "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个",
       "宝贝地址：", "请输入宝贝地址", "单品"},
      {3, 1, "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集",
       "列表地址：", "请输入列表地址", "列表"},
      {4, 1, "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集",
       "店铺地址：", "请输入店铺地址", "店铺"},
      {5, 2, "可以对采集的一些信息进行设置", "店铺地址：", "请输入店铺地址", "店铺"},
      {6, 3, "", "店铺地址：", "请输入店铺地址", "店铺"},
      {1, 0, "", "店铺地址：", "请输入店铺地址", "店铺"},
  };
  // Before any click the first page and item are active but no mode is chosen, and the caption is
  // one that none of the rows below uses.
  EXPECT_EQ(Child<QTabWidget>(*window_, "pages")->currentIndex(), 0);
  EXPECT_EQ(Child<NavigationBar>(*window_, "navigationBar")->SelectedIndex(), 1);
  EXPECT_TRUE(window_->State().collectionMode.empty());
  EXPECT_EQ(Child<QLabel>(*window_, "addressCaption")->text(), Utf8("商品地址："));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    ClickNav(row.index);
    EXPECT_EQ(Child<NavigationBar>(*window_, "navigationBar")->SelectedIndex(), row.index);
    EXPECT_EQ(Child<QTabWidget>(*window_, "pages")->currentIndex(), row.page);
    EXPECT_EQ(Child<QLabel>(*window_, "bannerText")->text(), Utf8(row.bannerText));
    EXPECT_EQ(Child<QLabel>(*window_, "addressCaption")->text(), Utf8(row.caption));
    EXPECT_EQ(Child<QLineEdit>(*window_, "addressBox")->text(), Utf8(row.box));
    // The state holds the mode as GBK bytes, while the widgets hold Unicode text, hence the two
    // different conversions in this loop.
    EXPECT_EQ(window_->State().collectionMode, Utf8ToGbk(row.mode));
    EXPECT_EQ(Child<QLabel>(*window_, "banner")->pixmap().toImage(),
              BannerPicture(row.index).toImage());
  }
  // None of the six clicks may have asked the exit question; in test mode such a question is
  // counted instead of shown.
  EXPECT_EQ(UserDialogs::TakeExitQuestions(), 0);
}

// "使用帮助" shows the user guide installed beside the program, with its pictures fitted to the
// page; the pictures are those the guide names, each found and read.
TEST_F(NavigationTableTest, HelpItemShowsTheGuideWithItsPictures) {
  const QString guide = QDir(QCoreApplication::applicationDirPath())
                            .absoluteFilePath(QString::fromUtf8(kGuideFileName));
  ASSERT_TRUE(QFileInfo(guide).isFile()) << "the build puts the guide beside the tests";
  ClickNav(6);
  EXPECT_EQ(Child<QTabWidget>(*window_, "pages")->currentIndex(), 3);
  auto* help = Child<QTextBrowser>(*window_, "helpBrowser");
  EXPECT_EQ(help->source(), QUrl::fromLocalFile(guide));
  const QString text = help->toPlainText();
  EXPECT_TRUE(text.startsWith(Utf8("Kestrune 使用说明"))) << text.left(80).toStdString();
  EXPECT_TRUE(text.contains(Utf8("110 = 加价10%，90 = 打九折")));
  EXPECT_FALSE(text.contains(QStringLiteral("](images/"))) << "the Markdown is shown as text";

  // Pictures in a QTextDocument are text fragments with an image format, so they are counted by
  // walking the fragments of every block.
  int pictures = 0;
  QTextDocument* document = help->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (!it.fragment().charFormat().isImageFormat()) continue;
      const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
      SCOPED_TRACE(format.name().toStdString());
      ++pictures;
      const QVariant picture = document->resource(QTextDocument::ImageResource, format.name());
      // An image resource may come back as a QImage or as a QPixmap; it counts as unread if
      // neither holds a picture.
      EXPECT_FALSE(picture.value<QImage>().isNull() && picture.value<QPixmap>().isNull());
      // A width set in the format is the one the picture is drawn at. Without one, the picture's
      // own width has to fit the viewport.
      const double shown = format.width() > 0 ? format.width() : picture.value<QImage>().width();
      EXPECT_LE(shown, help->viewport()->width());
    }
  }
  EXPECT_GE(pictures, 3);
}

// Windows and a build keep the guide beside the program, an installation in its documentation
// folder; without either the help page has its own short text.
TEST(GuideFileTest, FoundBesideTheProgramOrInTheInstalledDocumentation) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString bin = root.filePath(QStringLiteral("bin"));
  const QString docs = root.filePath(QStringLiteral("share/doc/kestrune"));
  ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(docs));
  // Returns false if the file cannot be opened or nothing is written, so the caller's ASSERT stops
  // the test before a lookup could mislead.
  auto put = [](const QString& folder) {
    QFile file(QDir(folder).filePath(QString::fromUtf8(kGuideFileName)));
    return file.open(QIODevice::WriteOnly) && file.write("# guide\n") > 0;
  };
  EXPECT_EQ(FindGuideFile(bin), QString());
  ASSERT_TRUE(put(docs));
  // The documentation folder is reached from the program's folder, as bin/../share/doc/kestrune,
  // and the result is expected without the "..".
  EXPECT_EQ(FindGuideFile(bin), QDir(docs).filePath(QString::fromUtf8(kGuideFileName)));
  ASSERT_TRUE(put(bin));
  // Both copies exist now, and the one beside the program wins.
  EXPECT_EQ(FindGuideFile(bin), QDir(bin).filePath(QString::fromUtf8(kGuideFileName)));
  // A folder of the guide's name is no guide.
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  ASSERT_TRUE(QDir().mkpath(other.filePath(QString::fromUtf8(kGuideFileName))));
  EXPECT_EQ(FindGuideFile(other.path()), QString());
}

// Choosing another mode puts that mode's hint into the box. Item 1 leaves the mode alone, so going
// from 3 to 1 and back to 3 is no change of mode and the typed address stays.
TEST_F(NavigationTableTest, SwitchingModeReplacesTheTextReturningKeepsIt) {
  ClickNav(2);
  Child<QLineEdit>(*window_, "addressBox")
      ->setText(QStringLiteral("http://item.taobao.com/item.htm?id=1"));
  ClickNav(3);
  EXPECT_EQ(Child<QLineEdit>(*window_, "addressBox")->text(), Utf8("请输入列表地址"));
  EXPECT_EQ(window_->State().collectionMode, GBK("列表"));

  Child<QLineEdit>(*window_, "addressBox")
      ->setText(QStringLiteral("http://shop1.taobao.com/category-9.htm"));
  ClickNav(1);
  ClickNav(3);
  EXPECT_EQ(Child<QLineEdit>(*window_, "addressBox")->text(),
            QStringLiteral("http://shop1.taobao.com/category-9.htm"));
}

TEST_F(NavigationTableTest, ExitItemAsksEveryTimeAndCancelLeavesPageAndBanner) {
  UserDialogs::SetTestMode(false);  // the real confirmation, answered as a person would
  ClickNav(5);
  QSignalSpy exits(window_.get(), &MainWindow::ExitConfirmed);
  // Asked twice, so that a cancelled question is seen not to suppress the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    bool asked = false;
    // The answer is set up before the click, because ClickNav(7) does not return until the dialog
    // is closed. For the same reason asked can be checked straight afterwards.
    AnswerModal([&](QWidget* dialog) {
      asked = true;
      EXPECT_EQ(dialog->windowTitle(), Utf8("退出程序？"));
      EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::CustomizeWindowHint));
      EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
      EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("exitCancel")),
                        Qt::LeftButton);
    });
    ClickNav(7);
    EXPECT_TRUE(asked);
    EXPECT_EQ(exits.count(), 0);
    EXPECT_EQ(Child<QTabWidget>(*window_, "pages")->currentIndex(), 2);
    EXPECT_EQ(Child<QLabel>(*window_, "bannerText")->text(), Utf8("可以对采集的一些信息进行设置"));
    // Item 7 does not stay selected after a cancel: the bar goes on marking the item whose page is
    // open.
    EXPECT_EQ(Child<NavigationBar>(*window_, "navigationBar")->SelectedIndex(),
              5);  // the page still shown
  }

  ClickNav(6);
  AnswerModal([](QWidget* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("exitOk")), Qt::LeftButton);
  });
  ClickNav(7);
  // Both cancels left the count at 0, so this one signal comes from the OK button.
  EXPECT_EQ(exits.count(), 1);
  // The switch is static and does not belong to window_, so it has to be put back by hand.
  UserDialogs::SetTestMode(true);
}

// Focus drives the hint: a click into the box removes it, and leaving the box empty brings back
// the hint of the current mode.
TEST_F(NavigationTableTest, AddressBoxHintComesAndGoes) {
  QLineEdit* box = Child<QLineEdit>(*window_, "addressBox");
  QWidget* other = Child<QLineEdit>(*window_, "savePathBox");
  // No mode chosen yet: an emptied box stays empty.
  box->clear();
  box->setFocus();
  other->setFocus();
  EXPECT_EQ(box->text(), QString());

  const struct {
    int item;
    const char* hint;
  } modes[] = {{2, "请输入宝贝地址"}, {3, "请输入列表地址"}, {4, "请输入店铺地址"}};
  // Every round after the first starts with the typed address of the round before, so the ASSERT
  // also shows that a new mode replaces typed text.
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.item);
    ClickNav(mode.item);
    ASSERT_EQ(box->text(), Utf8(mode.hint));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QString());
    other->setFocus();
    EXPECT_EQ(box->text(), Utf8(mode.hint));

    // A typed address is not a hint: clicking keeps it, leaving keeps it.
    box->setText(QStringLiteral("http://x/"));
    QTest::mouseClick(box, Qt::LeftButton);
    other->setFocus();
    EXPECT_EQ(box->text(), QStringLiteral("http://x/"));
  }
}

// Right-click into the emptied box, choose Paste in its own menu: the address alone, no hint.
TEST_F(NavigationTableTest, ContextMenuPasteIntoTheEmptiedAddressBox) {
  ClickNav(2);
  QLineEdit* box = Child<QLineEdit>(*window_, "addressBox");
  QTest::mouseClick(box, Qt::LeftButton);
  ASSERT_EQ(box->text(), QString());
  ASSERT_EQ(QApplication::focusWidget(), box);
  const QString address = QStringLiteral("http://item.taobao.com/item.htm?id=7");
  // Placed on the clipboard before the menu is opened, so that there is something to paste when
  // the menu is built.
  QGuiApplication::clipboard()->setText(address);

  const QPoint at(20, box->height() / 2);
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
  QApplication::sendEvent(box, &request);  // what a right-click sends: the box's own menu
  QMenu* menu = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    // Stays null until a popup that really is a QMenu is open; the wait ends as soon as it is.
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr;
  }));
  // Found by its shortcut, which reads the same in every language.
  const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
  QAction* paste = nullptr;
  // QLineEdit writes its menu texts as label, tab, shortcut: for "Paste\tCtrl+V" section 1 is
  // "Ctrl+V", whatever language the label is in.
  for (QAction* action : menu->actions())
    if (action->text().section(QLatin1Char('\t'), 1) == pasteKey) paste = action;
  ASSERT_NE(paste, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
  // The open menu takes the focus from an empty box, which must not bring the hint back, or the
  // address would be mixed with it.
  EXPECT_EQ(box->text(), address);
  EXPECT_EQ(QApplication::focusWidget(), box);

  // Typing goes on in the box; leaving it with text keeps the text.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("8"));
  EXPECT_EQ(box->text(), address + QStringLiteral("8"));
  Child<QLineEdit>(*window_, "savePathBox")->setFocus();
  EXPECT_EQ(box->text(), address + QStringLiteral("8"));
}

}  // namespace
}  // namespace kestrune
