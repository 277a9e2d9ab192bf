#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "find_child.h"
#include "shell/collect_page.h"
#include "shell/qt_text.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class SavePathTest : public WindowTest {};

// Paths in the system's own form, as the box shows them and the package is split by.
QString Native(const char* utf8) { return QDir::toNativeSeparators(QString::fromUtf8(utf8)); }

TEST_F(SavePathTest, ChosenFileSetsBoxFolderAndBaseName) {
  const struct {
    const char* chosen;
    const char* box;
    const char* directory;
    const char* baseName;
  } cases[] = {
      {"/data/items", "/data/items.csv", "/data/", "items"},  // no dot: ".csv" appended
      {"/data/a.b.csv", "/data/a.b.csv", "/data/", "a"},
      {"/data/宝贝.csv", "/data/宝贝.csv", "/data/", "宝贝"},
      // Only the file's own name counts: a dot in a folder is no extension.
      {"/home/u/my.shop/pkg", "/home/u/my.shop/pkg.csv", "/home/u/my.shop/", "pkg"},
      {"/data.old/items", "/data.old/items.csv", "/data.old/", "items"},
      {"/data/a.b", "/data/a.b", "/data/", "a"},  // it has one: nothing added
  };
  ClickNav(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    UserDialogs::QueueFileName(QString::fromUtf8(c.chosen));
    QTest::mouseClick(Child<QPushButton>(*window_, "changePath"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(*window_, "savePathBox")->text(), Native(c.box));
    EXPECT_EQ(window_->State().saveLocation.saveDirectory, ToGbk(Native(c.directory)));
    EXPECT_EQ(window_->State().saveLocation.csvBaseName, Utf8ToGbk(c.baseName));
  }
}

TEST_F(SavePathTest, NameWithoutBaseGivesTheMessageAndAnEmptyBox) {
  for (const char* chosen : {"/data/.csv", "/data.old/.csv"}) {
    SCOPED_TRACE(chosen);
    Child<QLineEdit>(*window_, "savePathBox")->setText(QStringLiteral("/before.csv"));
    UserDialogs::QueueFileName(QString::fromUtf8(chosen));
    Child<CollectPage>(*window_, "collectPage")->ChangeSavePath();
    const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, Utf8("提示"));
    EXPECT_EQ(shown[0].text, Utf8("请检查文件名是否正确！"));
    EXPECT_EQ(Child<QLineEdit>(*window_, "savePathBox")->text(), QString());
    // Nothing names the old place any more: the state follows the emptied box.
    EXPECT_EQ(window_->State().saveLocation.saveDirectory, "");
    EXPECT_EQ(window_->State().saveLocation.csvBaseName, "");
  }
}

// The box and the state never name different places: keys typed into the box move both.
TEST_F(SavePathTest, CancelKeepsAndTypingMovesBoxAndStateTogether) {
  ClickNav(2);
  Child<QLineEdit>(*window_, "savePathBox")->setText(Native("/keep/me.csv"));
  Child<CollectPage>(*window_, "collectPage")
      ->ChangeSavePath();  // nothing queued: the dialog is cancelled
  EXPECT_EQ(Child<QLineEdit>(*window_, "savePathBox")->text(), Native("/keep/me.csv"));
  EXPECT_EQ(window_->State().saveLocation.csvBaseName, "me");

  Child<QLineEdit>(*window_, "savePathBox")
      ->setFocus(Qt::TabFocusReason);  // as Tab does: the text is selected
  QTest::keyClicks(QApplication::focusWidget(), Native("/other/Z.csv"));
  EXPECT_EQ(Child<QLineEdit>(*window_, "savePathBox")->text(), Native("/other/Z.csv"));
  EXPECT_EQ(window_->State().saveLocation.saveDirectory, ToGbk(Native("/other/")));
  EXPECT_EQ(window_->State().saveLocation.csvBaseName, "Z");
}

}  // namespace
}  // namespace kestrune
