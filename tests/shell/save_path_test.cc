#include <QLineEdit>

#include "shell/qt_text.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class SavePathTest : public WindowTest {};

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    UserDialogs::QueueFileName(QString::fromUtf8(c.chosen));
    window_->ChangeSavePath();
    EXPECT_EQ(window_->savePathBox()->text(), QString::fromUtf8(c.box));
    EXPECT_EQ(window_->State().saveLocation.saveDirectory, Utf8ToGbk(c.directory));
    EXPECT_EQ(window_->State().saveLocation.csvBaseName, Utf8ToGbk(c.baseName));
  }
}

TEST_F(SavePathTest, NameWithoutBaseGivesTheMessageAndAnEmptyBox) {
  const struct {
    const char* chosen;
    const char* directory;
  } cases[] = {
      {"/data/.csv", "/data/"},
      {"/data.old/items", "/data.old/"},  // the dot in the folder stops ".csv" being added
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    window_->savePathBox()->setText(QStringLiteral("/before.csv"));
    UserDialogs::QueueFileName(QString::fromUtf8(c.chosen));
    window_->ChangeSavePath();
    const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, Utf8("提示"));
    EXPECT_EQ(shown[0].text, Utf8("请检查文件名是否正确！"));
    EXPECT_EQ(window_->savePathBox()->text(), QString());
    EXPECT_EQ(window_->State().saveLocation.saveDirectory, c.directory);
    EXPECT_EQ(window_->State().saveLocation.csvBaseName, "");
  }
}

TEST_F(SavePathTest, CancelAndTypingChangeNothing) {
  window_->savePathBox()->setText(QStringLiteral("/keep/me.csv"));
  window_->State().saveLocation = {"/keep/", "me"};
  window_->ChangeSavePath();  // nothing queued: the dialog is cancelled
  EXPECT_EQ(window_->savePathBox()->text(), QStringLiteral("/keep/me.csv"));

  QTest::keyClicks(window_->savePathBox(), "x");
  EXPECT_EQ(window_->State().saveLocation.csvBaseName, "me");
}

}  // namespace
}  // namespace kestrune
