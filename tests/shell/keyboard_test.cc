// The window from the keyboard alone: where the focus starts, where Tab goes, the keys of the
// navigation bar, the buttons and the list, the boxes that close on Esc and Enter, and what the
// exit confirmation says would be lost. Keys go to QApplication::focusWidget(), as a person's
// would.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>

#include "engine/list_file.h"
#include "modal_answer.h"
#include "shell/collect_page.h"
#include "shell/completion_window.h"
#include "shell/desktop_open.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "shell/qt_text.h"
#include "wait_until.h"
#include "window_fixture.h"

// Failed comparisons of texts and lists of texts show them as UTF-8.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << ::testing::PrintToString(text.toStdString());
}

namespace kestrune {
namespace {

class KeyboardTest : public WindowTest {
 protected:
  QWidget* Focus() const { return QApplication::focusWidget(); }
  QString FocusName() const {
    if (!Focus()) return QStringLiteral("<none>");
    return Focus()->objectName().isEmpty() ? QString::fromLatin1(Focus()->metaObject()->className())
                                           : Focus()->objectName();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    ASSERT_NE(Focus(), nullptr);
    QTest::keyClick(Focus(), key, modifiers);
  }
  NavigationBar& Bar() { return *Child<NavigationBar>(*window_, "navigationBar"); }
  ItemListView& List() { return *Child<ItemListView>(*window_, "itemList"); }
  QLineEdit& AddressBox() { return *Child<QLineEdit>(*window_, "addressBox"); }
  int PageShown() { return Child<QTabWidget>(*window_, "pages")->currentIndex(); }
  void AddRows(int count, int from = 0) {
    for (int i = from; i < from + count; ++i) {
      const std::string id = std::to_string(1000 + i);
      List().AppendRow({"item " + id, "", "http://a/item.htm?id=" + id, id});
    }
  }
  // The exit confirmation's warnings, asked through navigation item 7 by key.
  QStringList ExitWarnings() {
    Bar().setFocus(Qt::TabFocusReason);
    Key(Qt::Key_End);
    Key(Qt::Key_Return);
    const QList<QStringList> asked = UserDialogs::TakeExitWarnings();
    EXPECT_EQ(asked.size(), 1);
    return asked.isEmpty() ? QStringList() : asked.front();
  }
  static QString UnkeptWarning(int rows) {
    return Utf8(messages::kExitUnkeptRowsBefore) + QString::number(rows) +
           Utf8(messages::kExitUnkeptRowsAfter);
  }
};

// The keys begin in the bar (the start page has no address box); the arrows move, Enter and
// Space open; choosing a collect mode puts the focus into the address box with its hint
// selected, so typing replaces it.
TEST_F(KeyboardTest, TheBarTakesTheKeysAndAModeLeadsToTheAddressBox) {
  EXPECT_EQ(Focus(), &Bar());
  EXPECT_EQ(Bar().KeyItem(), 1);
  Key(Qt::Key_Left);  // already the first
  EXPECT_EQ(Bar().KeyItem(), 1);
  Key(Qt::Key_Return);  // the selected item: nothing changes
  EXPECT_EQ(PageShown(), 0);
  Key(Qt::Key_End);
  EXPECT_EQ(Bar().KeyItem(), 7);
  Key(Qt::Key_Right);
  EXPECT_EQ(Bar().KeyItem(), 7);
  Key(Qt::Key_Home);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Right);
  EXPECT_EQ(Bar().SelectedIndex(), 1) << "moving chooses nothing";
  Key(Qt::Key_Space);  // "下载配置"
  EXPECT_EQ(Bar().SelectedIndex(), 5);
  EXPECT_EQ(PageShown(), 2);
  EXPECT_EQ(Focus(), &Bar());

  Key(Qt::Key_Left);  // "店铺采集"
  Key(Qt::Key_Enter);
  EXPECT_EQ(PageShown(), 1);
  EXPECT_EQ(Focus(), &AddressBox());
  EXPECT_EQ(AddressBox().selectedText(), Utf8("请输入店铺地址"));
  QTest::keyClicks(Focus(), QStringLiteral("http://shop"));
  EXPECT_EQ(AddressBox().text(), QStringLiteral("http://shop"));

  // Back to the bar, where the keys start from the selected item.
  Key(Qt::Key_Backtab);
  EXPECT_EQ(Focus(), &Bar());
  EXPECT_EQ(Bar().KeyItem(), 4);

  // The mouse leads to the address box as well.
  ClickNav(2);
  EXPECT_EQ(Focus(), &AddressBox());
  EXPECT_EQ(AddressBox().selectedText(), Utf8("请输入宝贝地址"));
}

// Tab visits the collect page in reading order and comes back to the bar; disabled buttons are
// passed over, and nothing out of sight (the tint sliders, the hidden buttons) takes a stop.
TEST_F(KeyboardTest, TabGoesInReadingOrderAndRoundToTheBar) {
  ClickNav(2);
  CollectPage& page = *Child<CollectPage>(*window_, "collectPage");
  const QStringList common = {
      QStringLiteral("addressBox"), QStringLiteral("addToList"),  QStringLiteral("savePathBox"),
      QStringLiteral("changePath"), QStringLiteral("itemList"),   QStringLiteral("deleteRows"),
      QStringLiteral("clearRows"),  QStringLiteral("importList"), QStringLiteral("exportList")};
  const struct {
    bool running;
    QStringList runButtons;
  } cases[] = {
      {false, {QStringLiteral("generate")}},
      {true, {QStringLiteral("pause"), QStringLiteral("stop")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.running);
    page.SetRunning(c.running);
    const QStringList expected =
        common + c.runButtons +
        QStringList{QStringLiteral("compareWithEarlier"), QStringLiteral("earlierPackageBox"),
                    QStringLiteral("chooseEarlierPackage"), QStringLiteral("logBox"),
                    QStringLiteral("navigationBar")};
    Bar().setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i < expected.size() + 3 && (visited.isEmpty() || Focus() != &Bar()); ++i) {
      Key(Qt::Key_Tab);
      visited << FocusName();
    }
    EXPECT_EQ(visited, expected);
    // And back the other way.
    QStringList back;
    for (int i = 0; i < expected.size(); ++i) {
      Key(Qt::Key_Backtab);
      back.prepend(FocusName());
    }
    EXPECT_EQ(back,
              QStringList{QStringLiteral("navigationBar")} + expected.mid(0, expected.size() - 1));
  }
  // A run button going grey hands the focus to the one that takes its place.
  page.SetRunning(false);
  Child<QPushButton>(*window_, "generate")->setFocus(Qt::TabFocusReason);
  page.SetRunning(true);
  EXPECT_EQ(FocusName(), QStringLiteral("pause"));
  page.SetRunning(false);
  EXPECT_EQ(FocusName(), QStringLiteral("generate"));
}

// Enter presses the focused button as Space does; Enter in the address box is "添加到列表"
// and presses nothing else.
TEST_F(KeyboardTest, EnterAndSpacePressTheFocusedButtonAndTheAddressBoxOnlyAdds) {
  ClickNav(2);
  QLineEdit& savePath = *Child<QLineEdit>(*window_, "savePathBox");
  const std::string chosen = dir_.Path("by-key.csv");
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    savePath.clear();
    UserDialogs::QueueFileName(QString::fromStdString(chosen));
    Child<QPushButton>(*window_, "changePath")->setFocus(Qt::TabFocusReason);
    Key(key);
    EXPECT_EQ(savePath.text(), QString::fromStdString(chosen));
  }
  AddRows(3);
  Child<QPushButton>(*window_, "clearRows")->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_Return);  // asked first: the rows are nowhere else
  EXPECT_EQ(UserDialogs::TakeMessages().size(), 1);
  EXPECT_EQ(List().RowCount(), 0);

  // The address box: every button of the page is watched, only "添加到列表" goes.
  AddRows(2);
  std::vector<std::unique_ptr<QSignalSpy>> others;
  for (QPushButton* button : window_->findChildren<QPushButton*>())
    if (button->objectName() != QLatin1String("addToList"))
      others.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
  QSignalSpy added(Child<QPushButton>(*window_, "addToList"), &QPushButton::clicked);
  QSignalSpy finished(Child<CollectPage>(*window_, "collectPage"), &CollectPage::AddToListFinished);
  AddressBox().setFocus(Qt::TabFocusReason);
  QTest::keyClicks(Focus(), QStringLiteral("   "));  // blank: the add reads nothing
  Key(Qt::Key_Return);
  EXPECT_EQ(added.count(), 1);
  ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
  for (const auto& spy : others) EXPECT_EQ(spy->count(), 0);
  EXPECT_EQ(List().RowCount(), 2);
  EXPECT_EQ(Focus(), &AddressBox());

  // The settings page's "保存配置" as well.
  ClickNav(5);
  Child<QPushButton>(*window_, "saveSettings")->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_Return);
  const QList<UserDialogs::Message> said = UserDialogs::TakeMessages();
  EXPECT_EQ(said.size(), 1) << "保存配置 said nothing";
}

// Ctrl+A selects every row, Ctrl+C copies the selected rows' addresses, Delete deletes the
// selected rows as the menu does; Ctrl+C with nothing selected leaves the clipboard alone.
TEST_F(KeyboardTest, ListKeysSelectCopyAndDelete) {
  ClickNav(2);
  AddRows(6);
  List().setFocus(Qt::TabFocusReason);
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(List().SelectedRows().size(), 6u);
  Key(Qt::Key_C, Qt::ControlModifier);
  QStringList all;
  for (int r = 0; r < 6; ++r) all << ToQString(List().Cell(r, ItemColumn::kAddress));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), all.join(QLatin1Char('\n')));

  // Rows 2 and 3 by keys: Home, Down twice, Shift+Down.
  Key(Qt::Key_Home);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(List().SelectedRows(), (std::vector<int>{2, 3}));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), all[2] + QLatin1Char('\n') + all[3]);
  Key(Qt::Key_Delete);
  EXPECT_EQ(List().RowCount(), 4);
  EXPECT_EQ(List().Cell(2, ItemColumn::kId), "1004");
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QStringLiteral("4"));

  List().clearSelection();
  QGuiApplication::clipboard()->setText(QStringLiteral("still wanted"));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("still wanted"));
  EXPECT_EQ(UserDialogs::TakeMessages(),
            (QList<UserDialogs::Message>{
                {Utf8(messages::kTitleNotice), Utf8(messages::kNoRowSelected)}}));
  Key(Qt::Key_Delete);  // nothing selected: nothing deleted
  EXPECT_EQ(List().RowCount(), 4);
}

// While rows come in the view follows them to the newest one; once the user has gone up it
// stays there, and going to the end again follows again.
TEST_F(KeyboardTest, TheListFollowsNewRowsUnlessTheUserScrolledAway) {
  ClickNav(2);
  auto lastRowShown = [&] {
    const QRect last = List().visualRect(List().model()->index(List().RowCount() - 1, 0));
    return List().viewport()->rect().contains(last);
  };
  for (int i = 0; i < 40; ++i) {
    AddRows(1, i);
    ASSERT_TRUE(lastRowShown()) << i;
  }
  ASSERT_GT(List().verticalScrollBar()->maximum(), 0) << "the list must be longer than the view";
  List().setFocus(Qt::TabFocusReason);
  Key(Qt::Key_End);
  Key(Qt::Key_Home);  // up to the first row
  ASSERT_EQ(List().verticalScrollBar()->value(), 0);
  AddRows(5, 40);
  EXPECT_EQ(List().verticalScrollBar()->value(), 0);
  EXPECT_FALSE(lastRowShown());
  Key(Qt::Key_End, Qt::ControlModifier);
  AddRows(5, 45);
  EXPECT_TRUE(lastRowShown());
  EXPECT_EQ(List().verticalScrollBar()->value(), List().verticalScrollBar()->maximum());

  // A list file read in is shown from its top, not followed.
  const std::string file = dir_.Path("read.txt");
  std::vector<ItemRow> rows;
  for (int i = 0; i < 60; ++i) rows.push_back({"t", "", "http://a/" + std::to_string(i), "1"});
  ASSERT_TRUE(WriteListFile(file, rows));
  UserDialogs::QueueFileName(QString::fromStdString(file));
  Child<QPushButton>(*window_, "importList")->click();
  UserDialogs::TakeMessages();
  EXPECT_EQ(List().verticalScrollBar()->value(), 0);
}

// The message boxes, the question, the exit confirmation and the completion window close with
// Esc and with Enter on their default button; the real windows, answered by keys.
TEST_F(KeyboardTest, BoxesCloseWithEscAndEnterOnTheirDefaultButton) {
  RealDialogs real;
  struct Case {
    const char* what;
    Qt::Key key;
    std::function<bool()> open;  // the answer it gave
    bool expected;
  };
  const std::vector<Case> cases = {
      {"message, Esc", Qt::Key_Escape,
       [&] {
         UserDialogs::Inform(window_.get(), messages::kTitleNotice, messages::kCheckFileName);
         return true;
       },
       true},
      {"message, Enter", Qt::Key_Return,
       [&] {
         UserDialogs::Inform(window_.get(), messages::kTitleNotice, messages::kCheckFileName);
         return true;
       },
       true},
      {"question, Esc is no", Qt::Key_Escape,
       [&] { return UserDialogs::Ask(window_.get(), messages::kTitleNotice, QStringLiteral("?")); },
       false},
      {"question, Enter is no", Qt::Key_Return,
       [&] { return UserDialogs::Ask(window_.get(), messages::kTitleNotice, QStringLiteral("?")); },
       false},
      {"exit, Esc stays", Qt::Key_Escape,
       [&] { return UserDialogs::ConfirmExit(window_.get(), {UnkeptWarning(3)}); }, false},
      {"exit, Enter stays", Qt::Key_Return,
       [&] { return UserDialogs::ConfirmExit(window_.get(), {}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModalAnswers answers({[&](QWidget*) { QTest::keyClick(QApplication::focusWidget(), c.key); }});
    EXPECT_EQ(c.open(), c.expected);
    EXPECT_EQ(answers.Answered(), 1u);
  }
  // Leaving takes a deliberate key: Tab to "确 定", then Space.
  ModalAnswers leave({[&](QWidget*) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusName(), QStringLiteral("exitOk"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  }});
  EXPECT_TRUE(UserDialogs::ConfirmExit(window_.get(), {}));

  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    SCOPED_TRACE(key);
    QPointer<CompletionWindow> done =
        new CompletionWindow({QStringLiteral("下载总数： 1"), QStringLiteral("成功下载： 1"),
                              QStringLiteral("下载失败： 0"), QStringLiteral("图片下载失败： 0")},
                             QString::fromStdString(dir_.Root()), window_.get());
    done->setAttribute(Qt::WA_DeleteOnClose);
    done->show();
    done->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(done));
    EXPECT_EQ(FocusName(), QStringLiteral("completionClose"));
    QTest::keyClick(Focus(), key);
    EXPECT_TRUE(WaitUntil([&] { return done.isNull(); }));
  }
}

// The exit confirmation names the rows that would be lost: those neither collected into a
// package nor in a list file. Export and import keep them; new rows count again.
TEST_F(KeyboardTest, ExitSaysHowManyRowsWouldBeLost) {
  EXPECT_EQ(ExitWarnings(), QStringList());
  ClickNav(2);
  AddRows(3);
  EXPECT_EQ(ExitWarnings(), QStringList{UnkeptWarning(3)});

  UserDialogs::QueueFileName(QString::fromStdString(dir_.Path("all.txt")));
  Child<QPushButton>(*window_, "exportList")->click();
  UserDialogs::TakeMessages();
  EXPECT_EQ(ExitWarnings(), QStringList());
  AddRows(2, 10);
  EXPECT_EQ(ExitWarnings(), QStringList{UnkeptWarning(2)});
  List().setFocus(Qt::TabFocusReason);
  Key(Qt::Key_End);
  Key(Qt::Key_Delete);
  EXPECT_EQ(ExitWarnings(), QStringList{UnkeptWarning(1)});

  UserDialogs::QueueFileName(QString::fromStdString(dir_.Path("all.txt")));
  Child<QPushButton>(*window_, "importList")->click();
  UserDialogs::TakeMessages();
  EXPECT_EQ(List().RowCount(), 3);
  EXPECT_EQ(ExitWarnings(), QStringList());

  // The real window shows them under its question.
  AddRows(1, 20);
  RealDialogs real;
  ModalAnswers answers({[&](QWidget* modal) {
    EXPECT_EQ(modal->findChild<QLabel*>(QStringLiteral("exitWarning"))->text(), UnkeptWarning(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  }});
  QSignalSpy exits(window_.get(), &MainWindow::ExitConfirmed);
  window_->RequestExit();
  EXPECT_EQ(answers.Answered(), 1u);
  EXPECT_EQ(exits.count(), 0);
}

}  // namespace
}  // namespace kestrune
