// The list commands driven through the real window: buttons, the list menu, the list file, the
// clipboard, the browser and the workbook (the desktop is switched off, nothing starts).
#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <filesystem>

#include "engine/list_file.h"
#include "modal_answer.h"
#include "platform/file_faults.h"
#include "print_messages.h"
#include "shell/collect_page.h"
#include "shell/desktop_open.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "shell/qt_text.h"
#include "shell/spreadsheet.h"
#include "text/files.h"
#include "text/gbk.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

using Message = UserDialogs::Message;

class ListCommandsTest : public WindowTest {
 protected:
  ItemListView& View() { return *Child<ItemListView>(*window_, "itemList"); }
  void Fill(const std::vector<ItemRow>& rows) {
    for (const ItemRow& row : rows) View().AppendRow(row);
  }
  std::vector<ItemRow> Rows() {
    std::vector<ItemRow> rows;
    for (int r = 0; r < View().RowCount(); ++r) rows.push_back(View().Row(r));
    return rows;
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const ItemRow& row : Rows()) ids.push_back(row.id);
    return ids;
  }
  QAction* Action(const char* name) {
    return Child<QMenu>(*window_, "listMenu")->findChild<QAction*>(QString::fromLatin1(name));
  }
  // Makes row the focused, selected row.
  void Select(int row) {
    View().selectionModel()->setCurrentIndex(
        View().model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Adds rows to the selection, leaving the current row where it is.
  void AlsoSelect(std::initializer_list<int> rows) {
    for (int row : rows)
      View().selectionModel()->select(View().model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  static Message Said(const char* title, const char* text) {
    return {QString::fromUtf8(title), QString::fromUtf8(text)};
  }
  static void ExpectMessages(const QList<Message>& expected) {
    EXPECT_EQ(UserDialogs::TakeMessages(), expected);
  }
  QString File(const char* name) { return QString::fromStdString(dir_.Path(name)); }
  static std::string Bytes(const QString& path) {
    std::string bytes;
    ReadFileBytes(PathFromNative(path.toStdString()), bytes);
    return bytes;
  }
  static bool operatorEq(const ItemRow& a, const ItemRow& b) {
    return a.title == b.title && a.price == b.price && a.address == b.address && a.id == b.id;
  }
  void ExpectRows(const std::vector<ItemRow>& expected) {
    const std::vector<ItemRow> got = Rows();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(operatorEq(got[i], expected[i])) << "row " << i << ": " << got[i].title;
    EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QString::number(expected.size()));
  }
};

const std::vector<ItemRow> kRows = {
    {GBK("连衣裙 夏季"), "12.50", "http://item.taobao.com/item.htm?id=101", "101"},
    {GBK("单品行"), "", "http://item.taobao.com/item.htm?id=102", "102"},  // single-item mode
    {"Plain", "0.10", "http://item.taobao.com/item.htm?id=103", "103"},
};

TEST_F(ListCommandsTest, ExportClearImportRestoresTheList) {
  Fill(kRows);
  UserDialogs::QueueFileName(File("list.txt"));
  Child<QPushButton>(*window_, "exportList")->click();
  ExpectMessages({Said(messages::kTitleInfo, messages::kListExported)});
  EXPECT_EQ(Bytes(File("list.txt")),
            GBK("连衣裙 夏季") + "||101||12.50||http://item.taobao.com/item.htm?id=101\r\n" +
                GBK("单品行") + "||102||||http://item.taobao.com/item.htm?id=102\r\n" +
                "Plain||103||0.10||http://item.taobao.com/item.htm?id=103\r\n");

  Child<QPushButton>(*window_, "clearRows")->click();
  ExpectRows({});

  UserDialogs::QueueFileName(File("list.txt"));
  Child<QPushButton>(*window_, "importList")->click();
  ExpectMessages({Said(messages::kTitleImport, messages::kListImported)});
  ExpectRows(kRows);
}

TEST_F(ListCommandsTest, ImportSkipsBadLinesAndKeepsTheListWhenNothingIsUsable) {
  Fill({{"old", "1", "http://a/old", "9"}});
  ASSERT_TRUE(WriteFileBytes(dir_.Path("empty-address.txt"),
                             "a||1||2||\r\nb||1||2\r\nc||1||2||3||4\r\n\r\n"));
  UserDialogs::QueueFileName(File("empty-address.txt"));
  Child<QPushButton>(*window_, "importList")->click();
  ExpectMessages({Said(messages::kTitleImport, messages::kListImportEmpty)});
  ExpectRows({{"old", "1", "http://a/old", "9"}});

  // Usable lines replace the list; the others, the one ending in "||" among them, are skipped.
  ASSERT_TRUE(
      WriteFileBytes(dir_.Path("mixed.txt"),
                     "a||1||2||\r\nb||11||2.00||http://a/b\r\nc||1||2\r\nd||12||||http://a/d"));
  UserDialogs::QueueFileName(File("mixed.txt"));
  Child<QPushButton>(*window_, "importList")->click();
  ExpectMessages({Said(messages::kTitleImport, messages::kListImported)});
  ExpectRows({{"b", "2.00", "http://a/b", "11"}, {"d", "", "http://a/d", "12"}});

  // Cancelled, or a file that cannot be read: nothing changes.
  Child<QPushButton>(*window_, "importList")->click();
  ExpectMessages({});
  UserDialogs::QueueFileName(File("missing.txt"));
  Child<QPushButton>(*window_, "importList")->click();
  ExpectMessages({Said(messages::kTitleImport, messages::kListImportEmpty)});
  EXPECT_EQ(View().RowCount(), 2);
}

TEST_F(ListCommandsTest, AUtf8ListFileImportsAsUtf8AndTheLogSaysSoWhileExportStaysGbk) {
  // Saved by an editor in UTF-8 with its byte-order mark.
  ASSERT_TRUE(
      WriteFileBytes(dir_.Path("utf8.txt"),
                     "\xEF\xBB\xBF\xE8\xBF\x9E\xE8\xA1\xA3\xE8\xA3\x99 \xE5\xA4\x8F\xE5\xAD\xA3"
                     "||101||12.50||http://item.taobao.com/item.htm?id=101\r\n"));
  UserDialogs::QueueFileName(File("utf8.txt"));
  Child<QPushButton>(*window_, "importList")->click();
  ExpectMessages({Said(messages::kTitleImport, messages::kListImported)});
  ExpectRows({kRows[0]});
  EXPECT_TRUE(Child<QPlainTextEdit>(*window_, "logBox")
                  ->toPlainText()
                  .endsWith(QString::fromUtf8("  列表文件是UTF-8编码，已按UTF-8读取！\n")))
      << Child<QPlainTextEdit>(*window_, "logBox")->toPlainText().toStdString();

  UserDialogs::QueueFileName(File("out.txt"));
  Child<QPushButton>(*window_, "exportList")->click();
  ExpectMessages({Said(messages::kTitleInfo, messages::kListExported)});
  EXPECT_EQ(Bytes(File("out.txt")),
            GBK("连衣裙 夏季") + "||101||12.50||http://item.taobao.com/item.htm?id=101\r\n");

  // A GBK file says nothing in the log.
  const QString logBefore = Child<QPlainTextEdit>(*window_, "logBox")->toPlainText();
  UserDialogs::QueueFileName(File("out.txt"));
  Child<QPushButton>(*window_, "importList")->click();
  ExpectMessages({Said(messages::kTitleImport, messages::kListImported)});
  ExpectRows({kRows[0]});
  EXPECT_EQ(Child<QPlainTextEdit>(*window_, "logBox")->toPlainText(), logBefore);
}

TEST_F(ListCommandsTest, ImportRefusesWhatIsNoRegularFileOrTooLarge) {
  Fill({{"old", "1", "http://a/old", "9"}});
  // Reading a pipe would wait for good; where folders hold no pipes (Windows), a device name
  // is what is no regular file.
  const QString notRegular =
      MakePipe(dir_.Path("fifo.txt")) ? File("fifo.txt") : QStringLiteral("NUL");
  ASSERT_TRUE(MakeSparseFile(dir_.Path("big.txt"), kMaxListFileBytes + 1));
  const std::pair<QString, const char*> cases[] = {
      {notRegular, messages::kListFileNotRegular},
      {File("big.txt"), messages::kListFileTooLarge},
  };
  for (const auto& [path, text] : cases) {
    UserDialogs::QueueFileName(path);
    Child<QPushButton>(*window_, "importList")->click();
    ExpectMessages({Said(messages::kTitleImport, text)});
    ExpectRows({{"old", "1", "http://a/old", "9"}});
  }
}

TEST_F(ListCommandsTest, ExportOfAnEmptyListOpensNoDialogAndFailuresAreSaid) {
  UserDialogs::QueueFileName(File("first.txt"));
  Child<QPushButton>(*window_, "exportList")->click();
  ExpectMessages({});
  EXPECT_FALSE(FileExists(dir_.Path("first.txt")));
  // The queued name is still there, so no dialog took it: the next export uses it.
  Fill({kRows[0]});
  Child<QPushButton>(*window_, "exportList")->click();
  ExpectMessages({Said(messages::kTitleInfo, messages::kListExported)});
  EXPECT_TRUE(FileExists(dir_.Path("first.txt")));

  // Cancel writes nothing and says nothing.
  Child<QPushButton>(*window_, "exportList")->click();
  ExpectMessages({});

  UserDialogs::QueueFileName(File("no-such-folder/list.txt"));
  Child<QPushButton>(*window_, "exportList")->click();
  ExpectMessages({Said(messages::kTitleInfo, messages::kListExportFailed)});
}

TEST_F(ListCommandsTest, DeleteRemovesExactlyTheSelectedRows) {
  Fill({{GBK("同名"), "", "http://a/1", "1"},
        {GBK("同名"), "", "http://a/2", "2"},
        {"Other", "", "http://a/3", "3"},
        {"other", "", "http://a/4", "4"},
        {"Last", "", "http://a/5", "5"}});
  Select(1);  // the lower of the two rows with one title
  Child<QPushButton>(*window_, "deleteRows")->click();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "3", "4", "5"}));
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QStringLiteral("4"));

  // Several rows at once, through the menu; titles differing only in case don't matter.
  View().clearSelection();
  AlsoSelect({2, 3});
  Action("deleteRowsAction")->trigger();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QStringLiteral("2"));

  View().clearSelection();
  Child<QPushButton>(*window_, "deleteRows")->click();
  EXPECT_EQ(View().RowCount(), 2);
  Child<QPushButton>(*window_, "clearRows")->click();  // asked about, answered "是"
  EXPECT_EQ(UserDialogs::TakeMessages().size(), 1);
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QStringLiteral("0"));
}

TEST_F(ListCommandsTest, DeleteKeepsTheUnselectedRowsInOrder) {
  const struct {
    const char* what;
    int rows;
    bool (*selected)(int row);
  } cases[] = {
      {"runs at both ends and inside", 20,
       [](int r) { return r < 3 || r == 7 || (r >= 10 && r <= 12) || r == 19; }},
      {"every other row: too many runs to go one by one", 300, [](int r) { return r % 2 == 0; }},
      {"every third row, the last one kept", 301, [](int r) { return r % 3 == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    View().ClearRows();
    std::vector<std::string> kept;
    for (int r = 0; r < c.rows; ++r) {
      const std::string id = std::to_string(r);
      View().AppendRow({"t" + id, "", "http://a/" + id, id});
      if (!c.selected(r)) kept.push_back(id);
    }
    View().clearSelection();
    for (int r = 0; r < c.rows; ++r)
      if (c.selected(r)) AlsoSelect({r});
    Child<QPushButton>(*window_, "deleteRows")->click();
    EXPECT_EQ(Ids(), kept);
    EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QString::number(kept.size()));
    EXPECT_TRUE(View().SelectedRows().empty());
  }
}

TEST_F(ListCommandsTest, CtrlEndCtrlADeleteEmptiesALongList) {
  ClickNav(2);
  std::vector<ItemRow> rows;
  for (int r = 0; r < 5000; ++r) rows.push_back({"t", "", "http://a/", std::to_string(r)});
  View().AppendRows(rows);
  // The view has followed the new rows to the end: a click on the top row it shows.
  QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, QPoint(20, 5));
  ASSERT_EQ(QApplication::focusWidget(), &View());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(View().verticalScrollBar()->value(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_GT(View().verticalScrollBar()->value(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(View().SelectedRows().size(), 5000u);
  QTest::mouseClick(Child<QPushButton>(*window_, "deleteRows"), Qt::LeftButton);
  EXPECT_EQ(View().RowCount(), 0);
  EXPECT_EQ(Child<QLabel>(*window_, "itemCount")->text(), QStringLiteral("0"));
}

// "删除" (Delete), "清空" and an import that replaces the rows are each one step that Ctrl+Z or
// the list menu's "撤销" takes back, the rows exactly as they were (their place, their cells,
// whether a list file holds them), also after a crawl has appended rows since. "清空" of rows
// that are nowhere else asks first, naming how many; "否" keeps them.
TEST_F(ListCommandsTest, DeleteClearAndImportCanBeUndone) {
  ClickNav(2);
  std::vector<ItemRow> rows = kRows;
  rows.push_back({"Fourth", "4", "http://a/104", "104"});
  rows.push_back({"Fifth", "5", "http://a/105", "105"});
  Fill(rows);
  QWidget* viewport = View().viewport();
  auto centre = [&](int row) { return View().visualRect(View().model()->index(row, 0)).center(); };
  auto undoKey = [] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  };
  auto backToWindow = [&] {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  };

  // Rows 1 and 2 by the Delete key, then row 0 by the button: two steps, taken back one by one.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(1));
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, centre(2));
  ASSERT_EQ(QApplication::focusWidget(), &View());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"101", "104", "105"}));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(0));
  QTest::mouseClick(Child<QPushButton>(*window_, "deleteRows"), Qt::LeftButton);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"104", "105"}));
  View().AppendRow({"found", "", "http://a/106", "106"});  // as a crawl adds it meanwhile
  undoKey();                                               // the focus is on "删除"
  EXPECT_EQ(Ids(), (std::vector<std::string>{"101", "104", "105", "106"}));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(0));
  undoKey();
  rows.push_back({"found", "", "http://a/106", "106"});
  ExpectRows(rows);
  EXPECT_EQ(window_->findChild<CollectPage*>()->UnkeptRows(), 6);

  // "清空": asked, "否" (Enter, the default) keeps the rows, "是" clears them.
  {
    RealDialogs real;
    ModalAnswers answers(
        {[&](QWidget* modal) {
           EXPECT_EQ(qobject_cast<QMessageBox*>(modal)->text(),
                     Utf8("列表中的 6 个宝贝既没有采集也没有导出，确定要清空列表吗？"
                          "（清空后可以按 Ctrl+Z 撤销）"));
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         [&](QWidget*) {
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
           EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget())->text(),
                     Utf8("是"));
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
         }});
    QTest::mouseClick(Child<QPushButton>(*window_, "clearRows"), Qt::LeftButton);
    ExpectRows(rows);
    backToWindow();
    QTest::mouseClick(Child<QPushButton>(*window_, "clearRows"), Qt::LeftButton);
    EXPECT_EQ(answers.Answered(), 2u);
    ExpectRows({});
  }
  backToWindow();
  // The list menu's entry names the step and takes it back.
  QMenu* menu = Child<QMenu>(*window_, "listMenu");
  QAction* undo = window_->findChild<QAction*>(QStringLiteral("undoListAction"));
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->text(), Utf8("撤销 清空列表"));
  emit View().customContextMenuRequested(QPoint(40, 10));
  ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(undo).center());
  ExpectRows(rows);

  // An import replaces the rows; Ctrl+Z brings the old ones back, still not kept anywhere.
  const std::vector<ItemRow> other = {{"imported", "1", "http://a/200", "200"}};
  ASSERT_TRUE(WriteListFile(dir_.Path("other.txt"), other));
  UserDialogs::QueueFileName(File("other.txt"));
  QTest::mouseClick(Child<QPushButton>(*window_, "importList"), Qt::LeftButton);
  ExpectMessages({Said(messages::kTitleImport, messages::kListImported)});
  ExpectRows(other);
  EXPECT_EQ(window_->findChild<CollectPage*>()->UnkeptRows(), 0);
  backToWindow();
  undoKey();
  ExpectRows(rows);
  EXPECT_EQ(window_->findChild<CollectPage*>()->UnkeptRows(), 6);
  // And the step can be made again.
  window_->findChild<QAction*>(QStringLiteral("redoListAction"))->trigger();
  ExpectRows(other);
  // Rows a list file holds are cleared without a question.
  QTest::mouseClick(Child<QPushButton>(*window_, "clearRows"), Qt::LeftButton);
  ExpectRows({});
}

TEST_F(ListCommandsTest, MenuItemsInOrderAndRightClickPopsItUp) {
  QStringList texts;
  for (QAction* action : Child<QMenu>(*window_, "listMenu")->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(texts,
            (QStringList{Utf8("导出宝贝列表"), Utf8("用IE打开宝贝链接"),
                         Utf8("用EXCEL打开宝贝列表"), QStringLiteral("-"), Utf8("复制宝贝地址"),
                         Utf8("复制宝贝名称"), Utf8("删除选中宝贝"), QStringLiteral("-"),
                         Utf8("数据包预览"), Utf8("撤销"), Utf8("重做")}));
  EXPECT_EQ(Child<QMenu>(*window_, "listMenu")->title(), Utf8("列表菜单"));

  Fill(kRows);
  const QPoint at(40, 10);
  emit View().customContextMenuRequested(at);
  ASSERT_TRUE(WaitUntil([&] { return Child<QMenu>(*window_, "listMenu")->isVisible(); }));
  EXPECT_LT((Child<QMenu>(*window_, "listMenu")->pos() - View().viewport()->mapToGlobal(at))
                .manhattanLength(),
            3);
  Child<QMenu>(*window_, "listMenu")->close();

  // The first item exports as the button does.
  UserDialogs::QueueFileName(File("menu.txt"));
  Action("exportListAction")->trigger();
  ExpectMessages({Said(messages::kTitleInfo, messages::kListExported)});
  std::vector<ItemRow> back;
  ASSERT_TRUE(ReadListFile(dir_.Path("menu.txt"), back));
  EXPECT_EQ(back.size(), kRows.size());
}

TEST_F(ListCommandsTest, ClipboardAndBrowserUseTheCurrentRow) {
  Fill(kRows);
  QClipboard* clipboard = QGuiApplication::clipboard();
  Select(0);
  Action("copyAddressAction")->trigger();
  EXPECT_EQ(clipboard->text(), QStringLiteral("http://item.taobao.com/item.htm?id=101"));
  Action("copyTitleAction")->trigger();
  EXPECT_EQ(clipboard->text(), Utf8("连衣裙 夏季"));

  Select(2);
  Action("openLinkAction")->trigger();
  EXPECT_EQ(DesktopOpen::TakeRequests(),
            QList<QUrl>{QUrl(QStringLiteral("http://item.taobao.com/item.htm?id=103"))});

  // A selected row that is not the focused one is still the one to copy.
  View().clearSelection();
  AlsoSelect({2});
  Action("copyAddressAction")->trigger();
  EXPECT_EQ(clipboard->text(), ToQString(kRows[2].address));

  // No row selected: the clipboard keeps what it held, the user is told; nothing to open.
  View().clearSelection();
  clipboard->setText(QStringLiteral("still wanted"));
  Action("copyTitleAction")->trigger();
  Action("copyAddressAction")->trigger();
  EXPECT_EQ(clipboard->text(), QStringLiteral("still wanted"));
  ExpectMessages({Said(messages::kTitleNotice, messages::kNoRowSelected),
                  Said(messages::kTitleNotice, messages::kNoRowSelected)});
  Action("openLinkAction")->trigger();
  EXPECT_TRUE(DesktopOpen::TakeRequests().isEmpty());
  ExpectMessages({});

  // No browser, or an address that is not a web page (a list file can carry anything).
  Select(1);
  DesktopOpen::QueueResult(false);
  Action("openLinkAction")->trigger();
  EXPECT_EQ(DesktopOpen::TakeRequests().size(), 1);
  ExpectMessages({Said(messages::kTitleNotice, messages::kOpenLinkFailed)});
  for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)"}) {
    View().AppendRow({"x", "", address, "9"});
    Select(View().RowCount() - 1);
    Action("openLinkAction")->trigger();
    EXPECT_TRUE(DesktopOpen::TakeRequests().isEmpty()) << address;
    ExpectMessages({Said(messages::kTitleNotice, messages::kOpenLinkFailed)});
  }
}

// Stands in for whatever the desktop would start for an address: it takes every request.
class AnyOpener : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened.append(url); }
};

// A desktop whose opener takes any address but that names no browser: nothing is handed over and
// the user is told, in a real message box with no minimize or maximize button.
TEST_F(ListCommandsTest, OpenLinkWithoutABrowserSaysSo) {
  // The question is the Linux desktop's (xdg-mime); Windows' shell answers through the opener.
  if (QSysInfo::productType() == QLatin1String("windows"))
    GTEST_SKIP() << "no desktop query to stand in for";
  const std::string bin = dir_.Path("bin");
  ASSERT_TRUE(std::filesystem::create_directory(bin));
  const std::string query = bin + "/xdg-mime";  // knows no default program for anything
  ASSERT_TRUE(WriteFileBytes(query, "#!/bin/sh\nexit 0\n"));
  std::filesystem::permissions(query, std::filesystem::perms::owner_all);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin));
  AnyOpener opener;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &opener, "Open");
  DesktopOpen::SetTestMode(false);
  UserDialogs::SetTestMode(false);

  Fill(kRows);
  Select(0);
  QString title, text;
  bool closeOnly = false;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    const Qt::WindowFlags flags = box->windowFlags();
    closeOnly = flags.testFlag(Qt::CustomizeWindowHint) &&
                !flags.testFlag(Qt::WindowMinimizeButtonHint) &&
                !flags.testFlag(Qt::WindowMaximizeButtonHint);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  Action("openLinkAction")->trigger();
  UserDialogs::SetTestMode(true);
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  qputenv("PATH", oldPath);
  EXPECT_TRUE(opener.opened.isEmpty());
  EXPECT_EQ(title, Utf8(messages::kTitleNotice));
  EXPECT_EQ(text, Utf8(messages::kOpenLinkFailed));
  EXPECT_TRUE(closeOnly);
}

// The workbook's sheet and shared strings, read back out of the zip container.
// The cells are read back with unzip, which a Windows machine does not have.
bool CanUnzip() { return !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty(); }

std::string Unzipped(const QString& workbook, const char* member) {
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"),
              {QStringLiteral("-p"), workbook, QString::fromLatin1(member)});
  if (!unzip.waitForFinished(10000)) return "";
  return unzip.readAllStandardOutput().toStdString();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(ListCommandsTest, WorkbookCellsAreTextAndTheFileIsOpened) {
  Fill(kRows);
  Action("spreadsheetAction")->trigger();
  const QString workbook = File("temp.xlsx");
  ExpectMessages({});
  EXPECT_EQ(DesktopOpen::TakeRequests(), QList<QUrl>{QUrl::fromLocalFile(workbook)});
  std::string container;
  ASSERT_TRUE(ReadFileBytes(dir_.Path("temp.xlsx"), container));
  EXPECT_EQ(container.substr(0, 4), std::string("PK\x03\x04", 4));

  if (CanUnzip()) {
    const std::string sheet = Unzipped(workbook, "xl/worksheets/sheet1.xml");
    const std::string strings = Unzipped(workbook, "xl/sharedStrings.xml");
    const std::string styles = Unzipped(workbook, "xl/styles.xml");
    ASSERT_FALSE(sheet.empty());
    // 4 rows x 3 columns, every one a string cell with the text format; no column D (the id).
    EXPECT_EQ(Count(sheet, "<c "), 12);
    EXPECT_EQ(Count(sheet, "t=\"s\""), 11);  // the empty price is a formatted blank cell
    EXPECT_EQ(Count(sheet, "s=\"1\""), 12);
    EXPECT_EQ(Count(sheet, "r=\"D"), 0);
    EXPECT_NE(sheet.find("<c r=\"B2\" s=\"1\" t=\"s\">"), std::string::npos);
    EXPECT_NE(styles.find("formatCode=\"@\""), std::string::npos);
    for (const char* text : {"宝贝名称", "宝贝价格", "宝贝地址", "连衣裙 夏季", "<t>12.50</t>",
                             "<t>0.10</t>", "http://item.taobao.com/item.htm?id=102"})
      EXPECT_NE(strings.find(text), std::string::npos) << text;
    EXPECT_EQ(strings.find(">101<"), std::string::npos);
  }

  // Written again over the old file; without a program to open it, the user is told.
  DesktopOpen::QueueResult(false);
  Action("spreadsheetAction")->trigger();
  EXPECT_EQ(DesktopOpen::TakeRequests().size(), 1);
  ExpectMessages({Said(messages::kTitleNotice, messages::kNoSpreadsheetProgram)});
}

// The library opens the file by a narrow name: a run directory with a Chinese name still gets
// its workbook, and that is the file opened.
TEST_F(ListCommandsTest, AWorkbookInAChineseFolderIsWrittenAndOpened) {
  context_->runDirectory = dir_.Root() + kPathSeparator + GBK("店铺资料");
  ASSERT_TRUE(CreateFolder(context_->runDirectory));
  Fill(kRows);
  Action("spreadsheetAction")->trigger();
  ExpectMessages({});
  const QString workbook = QString::fromStdString(
      NativePath(context_->runDirectory + kPathSeparator + kListWorkbookName));
  EXPECT_EQ(DesktopOpen::TakeRequests(), QList<QUrl>{QUrl::fromLocalFile(workbook)});
  std::string container;
  ASSERT_TRUE(
      ReadFileBytes(context_->runDirectory + kPathSeparator + kListWorkbookName, container));
  EXPECT_EQ(container.substr(0, 4), std::string("PK\x03\x04", 4));
  if (CanUnzip()) {
    EXPECT_NE(Unzipped(workbook, "xl/sharedStrings.xml").find("连衣裙 夏季"), std::string::npos);
  }
  EXPECT_EQ(FolderNames(NativePath(context_->runDirectory)),
            std::vector<std::string>{kListWorkbookName});
}

TEST_F(ListCommandsTest, AWorkbookWriteThatFailsKeepsTheOldWorkbook) {
  const std::string path = dir_.Path(kListWorkbookName);
  std::vector<ItemRow> many(2000, kRows[0]);
  ASSERT_TRUE(WriteListWorkbook(path, {kRows[1]}));
  std::string before;
  ASSERT_TRUE(ReadFileBytes(path, before));
  const std::vector<std::string> names = FolderNames(dir_.Root());
  // A disk that fills up while the library writes.
  const ChildEnd end =
      RunInChild([] { LimitFileSize(4096); }, [&] { return WriteListWorkbook(path, many); });
  // Windows has no copy of a running process to fill the disk in.
  if (!end.ended) GTEST_SKIP() << "no child process with a file size limit on this system";
  ASSERT_TRUE(end.ended && !end.endedFromOutside);
  EXPECT_EQ(end.exitCode, 1);
  std::string after;
  ASSERT_TRUE(ReadFileBytes(path, after));
  EXPECT_TRUE(after == before) << after.size() << " bytes, were " << before.size();
  EXPECT_EQ(FolderNames(dir_.Root()), names);
}

TEST_F(ListCommandsTest, WorkbookThatCannotBeWrittenIsSaidAndNothingOpens) {
  context_->runDirectory = dir_.Path("gone");
  Fill(kRows);
  Action("spreadsheetAction")->trigger();
  ExpectMessages({Said(messages::kTitleNotice, messages::kWorkbookWriteFailed)});
  EXPECT_TRUE(DesktopOpen::TakeRequests().isEmpty());
}

}  // namespace
}  // namespace kestrune

#include "find_child.h"
#include "list_commands_test.moc"
