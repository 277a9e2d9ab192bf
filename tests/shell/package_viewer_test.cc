// "数据包预览" driven as a person drives it: double-click a cell, type, Enter, Delete, Ctrl+S, the
// filter boxes and the header by mouse, and real message boxes answered by key.
#include "shell/package_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include "csv_reader.h"
#include "engine/item_record.h"
#include "engine/package_format.h"
#include "find_child.h"
#include "modal_answer.h"
#include "run_support.h"
#include "shell/completion_window.h"
#include "shell/qt_text.h"
#include "shell/thumbnail_loader.h"
#include "shell/user_dialogs.h"
#include "text/files.h"
#include "text/gbk.h"
#include "wait_until.h"

namespace kestrune {
namespace {

using Column = PackageViewer::Column;

// A failed read is recorded with the path, but the test goes on with whatever text holds.
std::string Bytes(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadFileBytes(path, text)) << path;
  return text;
}

// Types text into the focused widget: ASCII by key, Chinese as an input method commits it.
void Type(const QString& text) {
  for (const QChar c : text) {
    // Looked up again for each character, since a key may move the focus to another widget.
    QWidget* focus = QApplication::focusWidget();
    if (c.unicode() < 0x80) {
      QTest::keyClick(focus, c.toLatin1());
    } else {
      // Only a commit string is set, with no preedit text, so the widget takes the character as
      // finished input. The loop sends one UTF-16 unit at a time, which suits characters of the
      // basic plane.
      QInputMethodEvent commit;
      commit.setCommitString(QString(c));
      QApplication::sendEvent(focus, &commit);
    }
  }
}

// Holds the viewer under test and the helpers that work it through mouse and keys. Tests that
// expect a recorded message must take it themselves, because TearDown fails on leftovers.
class PackageViewerTest : public ::testing::Test {
 protected:
  // The viewer goes first, so a message raised while it is being destroyed is still caught by the
  // check.
  void TearDown() override {
    viewer_.reset();
    EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty()) << "a message nobody looked at";
  }
  // Waits for exposure and activation before loading, because the key helpers depend on the focus
  // widget of an active window. IsLoaded() also becomes true for a file that is refused, so the
  // test of a non-package can use this too.
  void Open(const std::string& path) {
    viewer_ = std::make_unique<PackageViewer>(nullptr, false);
    viewer_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
    viewer_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer_.get()));
    viewer_->Open(path);
    ASSERT_TRUE(WaitUntil([&] { return viewer_->IsLoaded(); }));
  }
  QTableView* Table() { return viewer_->Table(); }
  // The model the view itself uses, so row numbers in these tests are the rows as shown, after
  // filtering and sorting, not positions in the file.
  QAbstractItemModel* Model() { return Table()->model(); }
  // Made anew on each call: after a deletion, a filter or a sort the same numbers may mean another
  // item.
  QModelIndex Cell(int row, int column) { return Model()->index(row, column); }
  // Double-clicks the cell, selects what its editor holds and types text, then Enter.
  void EditCell(int row, int column, const QString& text) {
    OpenEditor(row, column);
    // A failed ASSERT inside OpenEditor returns from that helper alone. Without this check the
    // keys below would go to whatever has the focus.
    if (::testing::Test::HasFatalFailure()) return;
    // Select-all and Backspace empty the editor before typing, so an empty text also works as an
    // edit, as the refused title below needs.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    Type(text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The delegate commits once the editor has had the key.
    ASSERT_TRUE(WaitUntil([] {
      return !QApplication::focusWidget() ||
             QApplication::focusWidget()->objectName() != QStringLiteral("packageCellEditor");
    }));
  }
  // Clicks the cell, then double-clicks it, in the active viewer: its editor has the focus.
  void OpenEditor(int row, int column) {
    // A message box or another window may have been active since the last edit, and an inactive
    // window gets no keyboard focus.
    if (QApplication::activeWindow() != viewer_.get()) {
      viewer_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(viewer_.get()));
    }
    const QRect rect = Table()->visualRect(Cell(row, column));
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(WaitUntil([] {
      // The editor is recognised by its object name; a table that merely has the focus does not
      // end the wait.
      return QApplication::focusWidget() &&
             QApplication::focusWidget()->objectName() == QStringLiteral("packageCellEditor");
    }));
  }
  QString Text(int row, int column) { return Model()->data(Cell(row, column)).toString(); }

  std::unique_ptr<PackageViewer> viewer_;
};

// A package of a real run over the practice marketplace.
struct RunPackage {
  RunFixture run;
  // Takes the first items of the market, which must hold at least that many, and runs them to the
  // end, so the package is written at run.savePath once this returns. The layout is set before
  // Start() so that the run uses it.
  explicit RunPackage(PackageLayout layout, int items) {
    run.settings.layout = layout;
    for (int i = 0; i < items; ++i)
      run.AddRow(run.market->Items().Items()[static_cast<std::size_t>(i)].numIid);
    // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_EQ(run.Start(), StartRunResult::kStarted);
    EXPECT_TRUE(run.Wait());
  }
};

// Of four rows the second is edited and the third deleted; then the saved file is compared piece
// by piece, for both layouts. Untouched parts are compared as raw bytes, the edited row as parsed
// fields.
TEST_F(PackageViewerTest, EditsByKeyAndSavesUneditedRowsByteForByte) {
  for (const PackageLayout layout : {PackageLayout::k4X, PackageLayout::k5X}) {
    SCOPED_TRACE(static_cast<int>(layout));
    RunPackage made(layout, 4);
    const std::string original = Bytes(made.run.savePath);
    // Read before the viewer changes anything; it supplies both the raw bytes and the parsed
    // values that the saved file is held against.
    DataPackage before;
    ASSERT_EQ(ReadDataPackage(made.run.savePath, before).status, PackageReadStatus::kRead);
    Open(made.run.savePath);
    ASSERT_EQ(Model()->rowCount(), 4);
    // There is nothing to save yet, so the button is off.
    EXPECT_FALSE(Child<QPushButton>(*viewer_, "savePackage")->isEnabled());

    // A title with quotes and commas, and a price, typed into their cells.
    const QString title = QStringLiteral("新款 \"衬衫\", 男装|*");
    // Commas and quotes have to be escaped in the file, so this title shows whether saving quotes
    // a field correctly.
    EditCell(1, Column::kTitle, title);
    EditCell(1, Column::kPrice, QStringLiteral("12.5"));
    EXPECT_EQ(Text(1, Column::kTitle), title);
    EXPECT_EQ(Text(1, Column::kPrice), QStringLiteral("12.5"));
    // The third row goes by the Delete key.
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {},
                      Table()->visualRect(Cell(2, Column::kSkus)).center());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    // The row disappears from the view at once, while the file stays as it was until Ctrl+S.
    ASSERT_EQ(Model()->rowCount(), 3);
    EXPECT_TRUE(viewer_->IsModified());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(viewer_->IsModified());

    const std::string saved = Bytes(made.run.savePath);
    // Header, first and last row: the run's own bytes.
    EXPECT_TRUE(saved.substr(0, before.header.size()) == before.header);
    // The first row starts right after the header, so its offset is the header's length.
    EXPECT_TRUE(saved.substr(before.header.size(), before.rows[0].bytes.size()) ==
                before.rows[0].bytes);
    // Measured from the end, because the edited row in between may have changed its length.
    EXPECT_TRUE(saved.substr(saved.size() - before.rows[3].bytes.size()) == before.rows[3].bytes);
    // The edited row, under a strict reader: exactly the edit, every other field as it was.
    std::string error;
    const auto records = ReadCsv(saved, &error);
    ASSERT_EQ(error, "");
    // The header's line count depends on the layout, and the CSV reader returns those lines as
    // records too, ahead of the three remaining rows.
    const std::size_t headerLines = PackageHeaderLineCount(layout);
    ASSERT_EQ(records.size(), headerLines + 3);
    // Starts from the row as it was and replaces two fields, so a change to any other column makes
    // the comparison fail. Values are GBK bytes, hence the conversion of the title.
    std::vector<std::string> expected = before.rows[1].values;
    expected[static_cast<std::size_t>(PackageColumnOf(layout, &ItemRecord::title))] = ToGbk(title);
    expected[static_cast<std::size_t>(PackageColumnOf(layout, &ItemRecord::price))] = "12.5";
    // Data row 0 is at headerLines, so the edited row is the record after it.
    EXPECT_EQ(records[headerLines + 1], expected);
    // The fixture keeps the viewer, but made ends with this round; closing here keeps the viewer
    // from outliving the run whose package it shows.
    viewer_.reset();
  }
}

// Two ways of refusing: an empty title is accepted by the editor and refused on commit with a
// message, while wrong characters in a price never enter the editor.
TEST_F(PackageViewerTest, RefusedEditsAreSaidInARealMessageBoxAndChangeNothing) {
  RunPackage made(PackageLayout::k5X, 2);
  const std::string original = Bytes(made.run.savePath);
  Open(made.run.savePath);
  const QString title = Text(0, Column::kTitle);
  {
    RealDialogs real;
    // Must exist before the edit: its timer fires inside the message box's own event loop, and
    // nothing else would close the box.
    ModalAnswers answers({[](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(),
                QString::fromUtf8(PackageEditProblemText(PackageEditProblem::kEmptyTitle)));
      // Enter goes to the widget with the focus, as from a keyboard, and closes the box through
      // its button.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }});
    EditCell(0, Column::kTitle, QString());
    // The box may come up after EditCell has returned, so the count is waited for before real goes
    // out of scope and test mode is back on.
    ASSERT_TRUE(WaitUntil([&] { return answers.Answered() == 1; }));
  }
  EXPECT_EQ(Text(0, Column::kTitle), title);
  // Keys a price cannot take are refused as they are typed, as the settings page's boxes do.
  OpenEditor(0, Column::kPrice);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  Type(QStringLiteral("1e2x-3"));
  // Of "1e2x-3" the e, the x and the minus are dropped one by one, and 1, 2 and 3 remain.
  EXPECT_EQ(editor->text(), QStringLiteral("123"));
  // Escape closes the editor without committing, so 123 does not reach the model and the package
  // stays unmodified.
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_FALSE(viewer_->IsModified());
  EXPECT_TRUE(Bytes(made.run.savePath) == original);
}

// A picture's bytes in a format Qt writes (PNG, JPEG), or garbage.
std::string PictureBytes(const char* format, QSize size = QSize(300, 200)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(20, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A buffer has no file name from which Qt could tell the type, so the format must be given.
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes.toStdString();
}

// Three made-up items each carry one peculiarity, an overlong title, a missing picture or an
// undecodable picture, so each filter and mark below can be tied to one row.
TEST_F(PackageViewerTest, ShowsFiltersAndSortsWithThumbnailsDecodedByContent) {
  TempDir dir;
  const std::string names[3] = {std::string(32, 'a'), std::string(32, 'b'), std::string(32, 'c')};
  std::string rows;
  const struct {
    std::string title, price, pictures;
  } items[] = {
      {std::string(61, 'x'), "30", names[0] + ":1:0:|;"},                             // long title
      {GBK("短标题"), "5", names[1] + ":1:0:|;" + std::string(32, 'd') + ":1:1:|;"},  // one missing
      {GBK("坏图"), "12", names[2] + ":1:0:|;"},  // the bytes are no picture
  };
  for (std::size_t i = 0; i < std::size(items); ++i) {
    ItemRecord r;
    r.title = items[i].title;
    r.price = items[i].price;
    r.num = "3";
    r.skus = ";";
    r.pictures = items[i].pictures;
    // The item ids become 500, 501 and 502; the search for "501" further down relies on this.
    rows += FormatPackageRow(r, std::to_string(500 + i), PackageLayout::k5X);
  }
  const std::string path = dir.Path("p.csv");
  ASSERT_TRUE(WritePackageFile(path, rows, PackageLayout::k5X));
  // The pictures of p.csv are in a folder p beside it, named like the package without its
  // extension.
  ASSERT_TRUE(CreateFolder(dir.Path("p")));
  // The names all say ".tbi": PNG, JPEG and garbage are told apart by their bytes.
  ASSERT_TRUE(WriteFileBytes(dir.Path("p/" + names[0] + ".tbi"), PictureBytes("PNG")));
  ASSERT_TRUE(WriteFileBytes(dir.Path("p/" + names[1] + ".tbi"), PictureBytes("JPEG")));
  // This file exists, so the third item has no missing picture; it fails later, when it is
  // decoded.
  ASSERT_TRUE(WriteFileBytes(dir.Path("p/" + names[2] + ".tbi"), "<html>not found</html>"));
  Open(path);
  ASSERT_EQ(Model()->rowCount(), 3);

  // The long title is marked in words and by an icon, not by colour alone.
  EXPECT_EQ(Text(0, Column::kTitleBytes), QStringLiteral("61 超长"));
  EXPECT_FALSE(Model()->data(Cell(0, Column::kTitleBytes), Qt::DecorationRole).isNull());
  // Length is counted in GBK bytes: three Chinese characters of two bytes each make 6.
  EXPECT_EQ(Text(1, Column::kTitleBytes), QStringLiteral("6"));
  EXPECT_TRUE(Model()->data(Cell(1, Column::kTitleBytes), Qt::DecorationRole).isNull());
  EXPECT_EQ(Text(1, Column::kPictures), QStringLiteral("2"));
  // The second item names two pictures, b and d, and only b was written to the folder.
  EXPECT_EQ(Text(1, Column::kMissing), QStringLiteral("1"));
  EXPECT_NE(Text(1, Column::kProblems).indexOf(QStringLiteral("缺少1张图片")), -1);

  ThumbnailLoader& thumbnails = viewer_->Thumbnails();
  // The loader is asked by native path, so the test has to convert its paths the same way before
  // asking.
  const auto native = [&](int i) {
    return QString::fromStdString(NativePath(dir.Path("p/" + names[i] + ".tbi")));
  };
  // Decoding finishes in its own time, so the states are polled. The broken picture must reach
  // kFailed and not remain pending.
  ASSERT_TRUE(WaitUntil([&] {
    return thumbnails.StateOf(native(0)) == ThumbnailLoader::State::kReady &&
           thumbnails.StateOf(native(1)) == ThumbnailLoader::State::kReady &&
           thumbnails.StateOf(native(2)) == ThumbnailLoader::State::kFailed;
  }));
  const QPixmap small = thumbnails.Thumbnail(native(0));
  // 300 × 200 fitted into 64 × 64.
  EXPECT_EQ(small.width(), 64);
  // 200 * 64 / 300 is 42.67, so 42 and 43 both pass, depending on the rounding.
  EXPECT_NEAR(small.height(), 43, 1);
  EXPECT_EQ(Model()->data(Cell(0, Column::kPicture), Qt::DecorationRole).value<QPixmap>().size(),
            small.size());

  // Filters by mouse and by typing.
  QTest::mouseClick(Child<QCheckBox>(*viewer_, "longTitlesOnly"), Qt::LeftButton);
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Text(0, Column::kTitleBytes), QStringLiteral("61 超长"));
  // Switched off again before the next filter, so that the single row found there is owed to
  // missingOnly alone.
  QTest::mouseClick(Child<QCheckBox>(*viewer_, "longTitlesOnly"), Qt::LeftButton);
  QTest::mouseClick(Child<QCheckBox>(*viewer_, "missingOnly"), Qt::LeftButton);
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Text(0, Column::kTitle), QStringLiteral("短标题"));
  QTest::mouseClick(Child<QCheckBox>(*viewer_, "missingOnly"), Qt::LeftButton);
  auto* search = Child<QLineEdit>(*viewer_, "packageSearch");
  QTest::mouseClick(search, Qt::LeftButton);
  Type(QStringLiteral("坏"));
  // The search matches part of a title: this one character finds the third item, whose price is
  // 12.
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Text(0, Column::kPrice), QStringLiteral("12"));
  // With everything selected, the next typed character replaces the old search text.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  Type(QStringLiteral("501"));  // an item id
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Text(0, Column::kPrice), QStringLiteral("5"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  // Three Backspaces have removed "501", and an empty search shows all rows again.
  ASSERT_EQ(Model()->rowCount(), 3);

  // A click on the price header sorts by the number, not the text ("5" < "12" < "30").
  QHeaderView* header = Table()->horizontalHeader();
  // Ten pixels into the section, clear of its edge, where a press would start resizing the column
  // instead of sorting.
  QTest::mouseClick(
      header->viewport(), Qt::LeftButton, {},
      QPoint(header->sectionViewportPosition(Column::kPrice) + 10, header->height() / 2));
  // Sorted as text the order would be "12", "30", "5", so finding 5 first proves the numeric
  // comparison.
  EXPECT_EQ(Text(0, Column::kPrice), QStringLiteral("5"));
  EXPECT_EQ(Text(1, Column::kPrice), QStringLiteral("12"));
  EXPECT_EQ(Text(2, Column::kPrice), QStringLiteral("30"));
  EXPECT_NE(
      Child<QLabel>(*viewer_, "packageStatus")->text().indexOf(QStringLiteral("超长标题 1 个")),
      -1);
}

// Closes a modified viewer twice: cancelling keeps the window and leaves the file alone, saving
// writes the edit and lets it close.
TEST_F(PackageViewerTest, LeavingWithUnsavedEditsAsksInARealDialog) {
  RunPackage made(PackageLayout::k4X, 1);
  const std::string original = Bytes(made.run.savePath);
  Open(made.run.savePath);
  EditCell(0, Column::kPrice, QStringLiteral("7"));
  ASSERT_TRUE(viewer_->IsModified());
  // Builds an answer that clicks the button with the given caption. The caption is kept as a
  // pointer, so callers pass string literals, which live long enough.
  const auto answer = [](const char* button) {
    return [button](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), QStringLiteral("数据包已经修改，是否保存修改？"));
      // If no caption matches, nothing is clicked; ModalAnswers then reports the open box and
      // rejects it.
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QString::fromUtf8(button)) QTest::mouseClick(b, Qt::LeftButton);
    };
  };
  {
    RealDialogs real;
    ModalAnswers answers({answer("取消")});
    // close() returns false when the widget refuses its close event. The question runs inside that
    // call, so the answer is already counted on the next line.
    EXPECT_FALSE(viewer_->close());
    EXPECT_EQ(answers.Answered(), 1u);
  }
  EXPECT_TRUE(viewer_->isVisible());
  EXPECT_TRUE(Bytes(made.run.savePath) == original);
  {
    // A new pair for the second question, because each ModalAnswers holds answers for a fixed
    // number of windows.
    RealDialogs real;
    ModalAnswers answers({answer("保存")});
    EXPECT_TRUE(viewer_->close());
    EXPECT_EQ(answers.Answered(), 1u);
  }
  DataPackage saved;
  ASSERT_EQ(ReadDataPackage(made.run.savePath, saved).status, PackageReadStatus::kRead);
  // Read back from the file, with the column looked up for the layout the reader found there, so
  // this checks what was written and not what the viewer shows.
  EXPECT_EQ(RowValue(saved.rows[0], PackageColumnOf(saved.layout, &ItemRecord::price)), "7");
}

// The file is readable but has no package header; the refusal has to name that reason and leave
// the table empty.
TEST_F(PackageViewerTest, AFileThatIsNoPackageIsSaidAndNothingIsShown) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.Path("list.csv"), "t||1||2||http://x/1\r\n"));
  Open(dir.Path("list.csv"));
  EXPECT_EQ(Model()->rowCount(), 0);
  // Test mode is on here, so the message is recorded instead of shown. Taking it also empties the
  // list that TearDown checks.
  const QList<UserDialogs::Message> said = UserDialogs::TakeMessages();
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].text.startsWith(QStringLiteral("无法读取数据包：")));
  EXPECT_NE(said[0].text.indexOf(QStringLiteral("不是淘宝助理4.X或5.X数据包的表头")), -1);
}

// Checks the three buttons from left to right: preview, open folder, close, without overlap and
// within the window.
TEST(CompletionWindowPreview, TheButtonFitsBesideTheOthers) {
  CompletionWindow window({QStringLiteral("下载总数： 1"), QStringLiteral("成功下载： 1"),
                           QStringLiteral("下载失败： 0"), QStringLiteral("图片下载失败： 0")},
                          QStringLiteral("/tmp"));
  QPushButton* preview = window.AddPreviewButton();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->text(), QStringLiteral("数据包预览"));
  EXPECT_GE(preview->x(), 0);
  // QRect::right() is the last pixel inside the rectangle (x + width - 1), so a strict comparison
  // with the neighbour's x means that they share no pixel.
  EXPECT_LT(preview->geometry().right(), window.openFolderButton->x());
  EXPECT_LT(window.openFolderButton->geometry().right(), window.closeButton->x());
  EXPECT_LE(window.closeButton->geometry().right(), window.width());
}

}  // namespace
}  // namespace kestrune
