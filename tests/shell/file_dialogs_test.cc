// The file dialogs and message boxes as a person meets them: real modal windows, in Chinese,
// opening where the file in question lives.
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <filesystem>

#include "find_child.h"
#include "modal_answer.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "text/files.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

// The tests share one pattern: put handlers into ModalAnswers, click the button that opens the
// dialog, then check Answered(). The count matters because the expectations inside a handler that
// never ran would otherwise go unnoticed.
class FileDialogsTest : public WindowTest {
 protected:
  // Canonical paths have symbolic links resolved, so a temporary folder reached by two routes
  // still compares equal. A folder that does not exist gives an empty string, so callers create
  // theirs first.
  QString Folder(const std::string& path) {
    return QDir(QString::fromStdString(path)).canonicalPath();
  }
  // The dialog's own texts, ours and Qt's.
  static void ExpectChinese(QFileDialog& dialog, const char* accept) {
    // Only the accept label varies between saving and opening, so the caller passes it in.
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), Utf8(accept));
    EXPECT_EQ(dialog.labelText(QFileDialog::Reject), Utf8("取消"));
    EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), Utf8("查找范围："));
    EXPECT_EQ(dialog.labelText(QFileDialog::FileName), Utf8("文件名："));
    EXPECT_EQ(dialog.labelText(QFileDialog::FileType), Utf8("文件类型："));
    // The tool buttons say what they do when pointed at, and the file list's headers.
    int tips = 0;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
      if (w->toolTip().isEmpty()) continue;
      ++tips;
      EXPECT_TRUE(Chinese(w->toolTip()))
          << w->objectName().toStdString() << ": " << w->toolTip().toStdString();
    }
    // Without this floor the loop above would pass on a dialog that had no tool tips at all.
    EXPECT_GE(tips, 4);
    const QAbstractItemModel* files = dialog.findChild<QTreeView*>()->model();
    for (int c = 0; c < files->columnCount(); ++c) {
      const QString header = files->headerData(c, Qt::Horizontal).toString();
      EXPECT_TRUE(Chinese(header)) << header.toStdString();
    }
  }
  // Has Chinese and no Latin letter.
  static bool Chinese(const QString& text) {
    bool han = false;
    // One Latin letter rejects the text at once, while digits and punctuation count neither way:
    // "文件名：" passes, "打开 file" fails, and "123" fails for want of a Han character.
    for (QChar c : text) {
      if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
        return false;
      if (c.script() == QChar::Script_Han) han = true;
    }
    return han;
  }
  // Types into the box that has the focus, replacing its text, and presses Enter.
  static void TypeAndEnter(const QString& text) {
    // Ctrl+A selects the old text so that the first typed character replaces it. The focus widget
    // is looked up again for each step. The final Enter may close the dialog, so a caller must not
    // assume that it still exists afterwards.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
};

TEST_F(FileDialogsTest, ChangeOpensInTheSaveFolderWithTheFileNameFilledIn) {
  ClickNav(2);
  // Only the folder is made, not old.csv: the dialog has to take the name from the box, not from a
  // file on disk.
  std::filesystem::create_directories(dir_.Path("packages"));
  Child<QLineEdit>(*window_, "savePathBox")
      ->setText(QString::fromStdString(dir_.Path("packages/old.csv")));
  RealDialogs real;
  // The handler has to be in place before the click below, which returns only once the modal
  // dialog has closed. An ASSERT that fails in here leaves the handler, not the test.
  ModalAnswers answers({[&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().canonicalPath(), Folder(dir_.Path("packages")));
    EXPECT_EQ(dialog->windowTitle(), Utf8("另存为"));  // from Qt's own Chinese catalogue
    ExpectChinese(*dialog, "保存");
    // Keys go to whatever has the focus, so this makes sure they reach the dialog and not the
    // window behind it.
    ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    auto* nameBox = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(nameBox->text(), QStringLiteral("old.csv"));
    // Typed without an extension on purpose: "new" has to come back as packages/new.csv in the
    // box, and as the bare "new" in csvBaseName.
    TypeAndEnter(QStringLiteral("new"));
  }});
  QTest::mouseClick(Child<QPushButton>(*window_, "changePath"), Qt::LeftButton);
  EXPECT_EQ(answers.Answered(), 1u);
  EXPECT_EQ(Child<QLineEdit>(*window_, "savePathBox")->text(),
            QDir::toNativeSeparators(QString::fromStdString(dir_.Path("packages/new.csv"))));
  EXPECT_EQ(window_->State().saveLocation.csvBaseName, "new");
}

TEST_F(FileDialogsTest, ChangeWithARelativeOrMissingPathOpensInTheRunDirectory) {
  ClickNav(2);
  // "Z" names no folder and the second path names one that does not exist, so neither gives the
  // dialog a place to open and the run directory stands in.
  for (const char* box : {"Z", "/no/such/folder/x.csv", ""}) {
    SCOPED_TRACE(box);
    Child<QLineEdit>(*window_, "savePathBox")->setText(QString::fromUtf8(box));
    RealDialogs real;
    ModalAnswers answers({[&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->directory().canonicalPath(), Folder(dir_.Root()));
      dialog->reject();
    }});
    Child<QPushButton>(*window_, "changePath")->click();
    EXPECT_EQ(answers.Answered(), 1u);
    EXPECT_EQ(Child<QLineEdit>(*window_, "savePathBox")->text(),
              QString::fromUtf8(box));  // cancelled
  }
}

TEST_F(FileDialogsTest, ListFilesStartInTheRunDirectoryThenInTheLastFolderUsed) {
  ClickNav(2);
  Child<ItemListView>(*window_, "itemList")->AppendRow({"a", "1", "http://a/1", "1"});
  std::filesystem::create_directories(dir_.Path("lists"));
  RealDialogs real;
  {
    // One click on exportList brings up both windows, first the save dialog and then the message
    // box, so the handlers stand in that order and two answers are expected.
    ModalAnswers answers({
        [&](QWidget* modal) {
          auto* dialog = qobject_cast<QFileDialog*>(modal);
          ASSERT_NE(dialog, nullptr);
          EXPECT_EQ(dialog->directory().canonicalPath(), Folder(dir_.Root()));
          ExpectChinese(*dialog, "保存");
          TypeAndEnter(QString::fromStdString(dir_.Path("lists/a.txt")));
        },
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->text(), Utf8(messages::kListExported));
          // An ASSERT, because the next line indexes the first button.
          ASSERT_EQ(box->buttons().size(), 1);
          EXPECT_EQ(box->buttons()[0]->text(), Utf8("确定"));
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        },
    });
    QTest::mouseClick(Child<QPushButton>(*window_, "exportList"), Qt::LeftButton);
    EXPECT_EQ(answers.Answered(), 2u);
  }
  EXPECT_TRUE(FileExists(dir_.Path("lists/a.txt")));
  {
    ModalAnswers answers({[&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      // Nothing has been imported yet, so this folder can only come from the export above: the two
      // buttons share the last folder used.
      EXPECT_EQ(dialog->directory().canonicalPath(), Folder(dir_.Path("lists")));
      EXPECT_EQ(dialog->windowTitle(), Utf8("打开"));
      ExpectChinese(*dialog, "打开");
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                        Qt::LeftButton);
    }});
    QTest::mouseClick(Child<QPushButton>(*window_, "importList"), Qt::LeftButton);
    EXPECT_EQ(answers.Answered(), 1u);
  }
  // The one row appended at the start is still alone, so the cancelled import neither added to the
  // list nor cleared it.
  EXPECT_EQ(Child<ItemListView>(*window_, "itemList")->RowCount(), 1);
}

// The save dialog asks before it takes a file that is there: "否" leaves the dialog open,
// "是" takes it, and a run on it then asks nothing more (the dialog has asked).
TEST_F(FileDialogsTest, TheSaveDialogAsksBeforeTakingAFileThatIsThere) {
  ClickNav(2);
  ASSERT_TRUE(WriteFileBytes(dir_.Path("there.csv"), "older"));
  RealDialogs real;
  // Both answers start from x.csv, so the text of the box afterwards tells whether there.csv was
  // taken.
  for (const bool take : {false, true}) {
    SCOPED_TRACE(take);
    Child<QLineEdit>(*window_, "savePathBox")->setText(QString::fromStdString(dir_.Path("x.csv")));
    // Kept outside the handler because confirm is gone by the time the outer click returns.
    std::size_t confirmed = 0;
    ModalAnswers answers({[&](QWidget* modal) {
      // Answering Yes closes the dialog inside TypeAndEnter and may delete it there; the QPointer
      // then turns null instead of dangling.
      QPointer<QFileDialog> saving = qobject_cast<QFileDialog*>(modal);
      ASSERT_FALSE(saving.isNull());
      // The question comes up inside the dialog's Enter: answered from there.
      ModalAnswers confirm({[&](QWidget* asked) {
        auto* box = qobject_cast<QMessageBox*>(asked);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().contains(QStringLiteral("there.csv"))) << box->text().toStdString();
        QTest::mouseClick(box->button(take ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
      }});
      TypeAndEnter(QStringLiteral("there.csv"));
      // After No the dialog is still running, and the outer click cannot return until it closes,
      // hence the reject() below. After Yes it has closed by itself.
      if (!take && !saving.isNull()) {
        ASSERT_TRUE(WaitUntil([&] { return confirm.Answered() == 1; }));
        // Still open, for another name; cancelled here.
        EXPECT_TRUE(saving->isVisible());
        saving->reject();
      }
      confirmed = confirm.Answered();
    }});
    QTest::mouseClick(Child<QPushButton>(*window_, "changePath"), Qt::LeftButton);
    EXPECT_EQ(answers.Answered(), 1u);
    EXPECT_EQ(confirmed, 1u) << "the dialog took the file without asking";
    // A path taken from the dialog comes back with native separators, while after No the box keeps
    // the text exactly as it was set.
    EXPECT_EQ(Child<QLineEdit>(*window_, "savePathBox")->text(),
              take ? QDir::toNativeSeparators(QString::fromStdString(dir_.Path("there.csv")))
                   : QString::fromStdString(dir_.Path("x.csv")));
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // next pass starts with the main window active again.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
}

}  // namespace
}  // namespace kestrune
