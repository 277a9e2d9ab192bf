/*
 * Drives the settings page through its widgets and compares the places its values live: the boxes,
 * the record the page gives out, and options.ini under the test directory. Values enter by writing
 * keys and loading, or by filling boxes and saving, and are read back on the other side. The file
 * holds GBK bytes and the boxes Unicode, so text is converted between them. Messages are collected
 * with TakeMessages(), except where RealDialogs is in scope: there a real message box appears, and
 * its answers must be lined up before the click that raises it.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <filesystem>
#include <thread>

#include "app/run_directory.h"
#include "find_child.h"
#include "modal_answer.h"
#include "shell/gui_gate.h"
#include "shell/item_list_view.h"
#include "shell/messages.h"
#include "shell/settings_page.h"
#include "text/files.h"
#include "text/profile.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace kestrune {
namespace {

class SettingsPageTest : public WindowTest {
 protected:
  SettingsPage& Page() { return *Child<SettingsPage>(*window_, "settingsPage"); }
  std::string OptionsPath() { return OptionsFilePath(dir_.Root()); }
  // Puts one key into options.ini, creating the folder first because a test starts without it. The
  // value is given as UTF-8 and stored as GBK. A failed ASSERT_TRUE here returns from this helper
  // alone; the calling test goes on with its next line.
  void Write(const char* section, const char* key, const char* utf8Value) {
    CreateFolders(dir_.Path("options"));
    ASSERT_TRUE(WriteProfileValue(OptionsPath(), section, key, Utf8ToGbk(utf8Value)));
  }
  // The default "<missing>" tells a key that was never written from one saved with an empty value.
  // The result is raw GBK, so Chinese text must be compared with GBK(), not with a UTF-8 literal.
  std::string Read(const char* section, const char* key) {
    return ReadProfileValue(OptionsPath(), section, key, "<missing>");
  }
};

TEST_F(SettingsPageTest, MissingFileGivesEmptyBoxesAndDefaults) {
  Page().LoadSettings();
  for (QCheckBox* box :
       {Child<QCheckBox>(Page(), "downloadPictures"), Child<QCheckBox>(Page(), "taobaoOnly"),
        Child<QCheckBox>(Page(), "adjustPrice"), Child<QCheckBox>(Page(), "uniformStock")})
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
  // Disabled because its master, downloadPictures, is unchecked after this load;
  // CrossedTargetKeysLoadIntoTheirRowsAndTrimmed shows the two moving together.
  EXPECT_FALSE(Child<QCheckBox>(Page(), "taobaoOnly")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(Page(), "failureHandling")->currentText(),
            Utf8("重新下载 仍失败删除"));
  for (QLineEdit* box :
       {Child<QLineEdit>(Page(), "pricePercent"), Child<QLineEdit>(Page(), "priceDecimals"),
        Child<QLineEdit>(Page(), "stockNumber")})
    EXPECT_EQ(box->text(), QString()) << box->objectName().toStdString();
  // The object names count from 1, so i = 0 looks up replaceFrom1 and replaceTo1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Child<QLineEdit>(Page(), QStringLiteral("replaceFrom%1").arg(i + 1))->text(),
              QString());
    EXPECT_EQ(Child<QLineEdit>(Page(), QStringLiteral("replaceTo%1").arg(i + 1))->text(),
              QString());
  }
  EXPECT_TRUE(Child<QRadioButton>(Page(), "format5X")->isChecked());
  EXPECT_EQ(Page().Record().failureHandling, PictureFailureMode::kRetryThenDelete);
  EXPECT_EQ(Page().Record().layout, PackageLayout::k5X);
}

// A stored number that matches no entry is treated differently from a missing key. Here fall=7
// leaves the list with nothing chosen (index -1) and the record without a value, whereas a missing
// fall gives kRetryThenDelete. The bad key does not stop the others: type=4 still loads as the 4X
// layout.
TEST_F(SettingsPageTest, UnknownFallKeepsTheFormState) {
  Write("DL_PIC", "fall", "7");
  Write("SAVE", "type", "4");
  Page().LoadSettings();
  EXPECT_EQ(Child<QComboBox>(Page(), "failureHandling")->currentIndex(), -1);
  EXPECT_EQ(Page().Record().failureHandling, std::nullopt);
  EXPECT_TRUE(Child<QRadioButton>(Page(), "format4X")->isChecked());
  EXPECT_EQ(Page().Record().layout, PackageLayout::k4X);
}

// The file's target keys for rows two and three are swapped: to3 belongs to row two and to2 to row
// three, while row one uses to1. Loading and saving must both keep the swap, or existing files
// would exchange those replacements. The spaces around "二号" must be gone once it reaches its box.
TEST_F(SettingsPageTest, CrossedTargetKeysLoadIntoTheirRowsAndTrimmed) {
  Write("REPLACE", "1", "甲");
  Write("REPLACE", "to1", "一号");
  Write("REPLACE", "to3", "  二号  ");  // row two's target
  Write("REPLACE", "to2", "三号");      // row three's target
  // Booleans are stored as the words 真 and 假, not as 1 and 0.
  Write("DL_PIC", "download", "真");
  Write("DL_PIC", "fall", "2");
  Write("PR_INFO", "price", "120");
  Page().LoadSettings();
  EXPECT_EQ(Child<QLineEdit>(Page(), QStringLiteral("replaceFrom%1").arg(0 + 1))->text(),
            Utf8("甲"));
  EXPECT_EQ(Child<QLineEdit>(Page(), QStringLiteral("replaceTo%1").arg(0 + 1))->text(),
            Utf8("一号"));
  EXPECT_EQ(Child<QLineEdit>(Page(), QStringLiteral("replaceTo%1").arg(1 + 1))->text(),
            Utf8("二号"));
  EXPECT_EQ(Child<QLineEdit>(Page(), QStringLiteral("replaceTo%1").arg(2 + 1))->text(),
            Utf8("三号"));
  EXPECT_TRUE(Child<QCheckBox>(Page(), "downloadPictures")->isChecked());
  // Loading the master as checked must enable the dependent box too, without a click.
  EXPECT_TRUE(Child<QCheckBox>(Page(), "taobaoOnly")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(Page(), "failureHandling")->currentText(), Utf8("删除图片"));
  EXPECT_EQ(Page().Record().failureHandling, PictureFailureMode::kDelete);
  EXPECT_EQ(Child<QLineEdit>(Page(), "pricePercent")->text(), QStringLiteral("120"));

  // The dependent box follows a click on its master at once, both ways.
  ClickNav(5);
  QCheckBox* master = Child<QCheckBox>(Page(), "downloadPictures");
  // Aims at the left end of the widget, where the check mark is drawn. A click with no position
  // goes to the widget's centre, and a check box ignores clicks beyond its indicator and label, so
  // a wide box with a short label could miss it.
  const QPoint indicator(6, master->height() / 2);
  QTest::mouseClick(master, Qt::LeftButton, {}, indicator);
  EXPECT_FALSE(master->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(Page(), "taobaoOnly")->isEnabled());
  QTest::mouseClick(master, Qt::LeftButton, {}, indicator);
  EXPECT_TRUE(master->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(Page(), "taobaoOnly")->isEnabled());
}

// With no failure handling chosen, the save is partial: the booleans are written before the
// message, and fall, price and type are not. This differs from a bad number, which stops the save
// before anything is written (see SaveRefusesANumberThatIsWrongOrMissingWhereNeeded), so the order
// of the checks and writes matters.
TEST_F(SettingsPageTest, SaveWithoutFailureHandlingWritesOnlyTheFourBooleans) {
  Child<QComboBox>(Page(), "failureHandling")->setCurrentIndex(-1);
  Child<QCheckBox>(Page(), "adjustPrice")->setChecked(true);
  Page().SaveSettings();  // the options folder does not exist yet
  const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].title, Utf8("信息："));
  EXPECT_EQ(shown[0].text, Utf8("请设置图片下载失败处理方式"));
  EXPECT_EQ(Read("PR_INFO", "p_type"), GBK("真"));
  EXPECT_EQ(Read("DL_PIC", "download"), GBK("假"));
  EXPECT_EQ(Read("DL_PIC", "fall"), "<missing>");
  EXPECT_EQ(Read("PR_INFO", "price"), "<missing>");
  EXPECT_EQ(Read("SAVE", "type"), "<missing>");
}

TEST_F(SettingsPageTest, SaveCreatesTheFolderAndRoundTrips) {
  // The stored number is one more than the list index: index 0 is saved as fall=1 and means kKeep,
  // just as fall=2 loads as kDelete, which is index 1.
  Child<QComboBox>(Page(), "failureHandling")->setCurrentIndex(0);
  Child<QLineEdit>(Page(), QStringLiteral("replaceTo%1").arg(1 + 1))->setText(Utf8("第二行"));
  Child<QLineEdit>(Page(), QStringLiteral("replaceTo%1").arg(2 + 1))->setText(Utf8("第三行"));
  Child<QLineEdit>(Page(), "stockNumber")->setText(QStringLiteral("9"));
  Child<QRadioButton>(Page(), "format4X")->setChecked(true);
  Page().SaveSettings();
  const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].title, Utf8("提示"));
  EXPECT_EQ(shown[0].text, Utf8("已经保存！"));
  // Row two's text lands under to3 and row three's under to2, the same crossing the load expects.
  EXPECT_EQ(Read("REPLACE", "to3"), GBK("第二行"));
  EXPECT_EQ(Read("REPLACE", "to2"), GBK("第三行"));
  EXPECT_EQ(Read("DL_PIC", "fall"), "1");
  EXPECT_EQ(Read("SAVE", "type"), "4");
  EXPECT_EQ(Page().Record().failureHandling, PictureFailureMode::kKeep);
  EXPECT_EQ(Page().Record().layout, PackageLayout::k4X);

  // Overwrites the page with a default record first, so that the values checked below can come
  // only from the file and not from what the boxes still held.
  Page().Apply(SettingsRecord{});
  Page().LoadSettings();
  EXPECT_EQ(Child<QLineEdit>(Page(), QStringLiteral("replaceTo%1").arg(1 + 1))->text(),
            Utf8("第二行"));
  EXPECT_EQ(Child<QLineEdit>(Page(), QStringLiteral("replaceTo%1").arg(2 + 1))->text(),
            Utf8("第三行"));
  EXPECT_EQ(Child<QLineEdit>(Page(), "stockNumber")->text(), QStringLiteral("9"));
  EXPECT_TRUE(Child<QRadioButton>(Page(), "format4X")->isChecked());
}

// The pictures each worker downloads at once: four on a page that read no key, chosen from the
// keyboard and saved as DL_PIC/parallel; a stored value outside 1 to 4 chooses nothing, and a
// save is then refused with the list focused.
TEST_F(SettingsPageTest, PicturesAtOnceAreChosenSavedAndLoaded) {
  ClickNav(5);
  Page().LoadSettings();
  QComboBox* parallel = Child<QComboBox>(Page(), "parallelPictures");
  EXPECT_EQ(parallel->currentText(), QStringLiteral("4"));
  EXPECT_EQ(Page().Record().parallelPictures, 4);
  Child<QComboBox>(Page(), "failureHandling")->setCurrentIndex(0);
  parallel->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return parallel->hasFocus(); }));
  // The entries run upwards from 1, so two presses of Up go from 4 through 3 to 2.
  QTest::keyClick(parallel, Qt::Key_Up);
  QTest::keyClick(parallel, Qt::Key_Up);
  EXPECT_EQ(parallel->currentText(), QStringLiteral("2"));
  QTest::mouseClick(Child<QPushButton>(Page(), "saveSettings"), Qt::LeftButton);
  EXPECT_EQ(UserDialogs::TakeMessages().size(), 1);
  EXPECT_EQ(Read("DL_PIC", "parallel"), "2");

  Write("DL_PIC", "parallel", "1");
  Page().LoadSettings();
  EXPECT_EQ(parallel->currentText(), QStringLiteral("1"));
  EXPECT_EQ(Page().Record().parallelPictures, 1);

  // 9 is above the largest choice, so the list shows nothing chosen instead of falling back to 4
  // as it does for a missing key.
  Write("DL_PIC", "parallel", "9");
  Page().LoadSettings();
  EXPECT_EQ(parallel->currentIndex(), -1);
  RealDialogs real;
  // The answer must be in place before the click: the box is raised and dealt with while
  // mouseClick is still running, which is why Answered() can be checked straight after it.
  ModalAnswers answers({[](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), Utf8(messages::kChooseParallelPictures));
    QTest::mouseClick(box->buttons()[0], Qt::LeftButton);
  }});
  QTest::mouseClick(Child<QPushButton>(Page(), "saveSettings"), Qt::LeftButton);
  EXPECT_EQ(answers.Answered(), 1u);
  EXPECT_EQ(Read("DL_PIC", "parallel"), "9");  // nothing saved
  EXPECT_EQ(window_->focusWidget(), parallel);
}

TEST_F(SettingsPageTest, UnwritableFileSaysSoInsteadOfSaved) {
  // A folder where the file should be: nothing can be written.
  std::filesystem::create_directories(dir_.Path("options/options.ini"));
  // Any valid choice will do; without one the save would stop at the failure handling message and
  // never reach the write that has to fail.
  Child<QComboBox>(Page(), "failureHandling")->setCurrentIndex(2);
  Page().SaveSettings();
  const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].title, Utf8("提示"));
  EXPECT_EQ(shown[0].text, Utf8("配置保存失败！"));
}

// Keys arrive one at a time, and a refused key is dropped while later ones are still tried. So
// "-85.5" loses its sign and keeps 85.5, "1.5e3" loses the dot and the e and becomes 153, and
// "1.23456" stops at four decimal places. For the decimal places 7 is refused outright, and "25"
// keeps the 2 because a second digit does not fit. The stock number stops at six digits.
TEST_F(SettingsPageTest, NumberBoxesTakeOnlyWhatTheyMean) {
  ClickNav(5);
  const struct {
    QLineEdit* box;
    const char* typed;
    const char* kept;
  } cases[] = {
      {Child<QLineEdit>(Page(), "pricePercent"), "abc", ""},
      {Child<QLineEdit>(Page(), "pricePercent"), "-85.5", "85.5"},
      {Child<QLineEdit>(Page(), "pricePercent"), "1.23456", "1.2345"},
      {Child<QLineEdit>(Page(), "priceDecimals"), "-3", "3"},
      {Child<QLineEdit>(Page(), "priceDecimals"), "7", ""},
      {Child<QLineEdit>(Page(), "priceDecimals"), "25", "2"},
      {Child<QLineEdit>(Page(), "stockNumber"), "99999999999999999999", "999999"},
      {Child<QLineEdit>(Page(), "stockNumber"), "1.5e3", "153"},
      {Child<QLineEdit>(Page(), "stockNumber"), "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box->objectName().toStdString() + " <- " + c.typed);
    QTest::mouseClick(c.box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), c.box);
    // Rows share boxes, so the previous row's text has to be cleared. The keys go to the focus
    // widget, which the assertion above has confirmed is this row's box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
    EXPECT_EQ(c.box->text(), QString::fromLatin1(c.kept));
  }
}

// A key or a paste that a box cannot take leaves the box as it was and says at once, in the
// box's tool tip, what it takes; a paste is never cut down to the part that fits.
TEST_F(SettingsPageTest, RefusedKeysAndPastesAreSaidAndChangeNothing) {
  ClickNav(5);
  // The percentage box says what its number means above what it takes.
  const std::string percentTip =
      std::string(messages::kPricePercentMeaning) + "\n" + messages::kPricePercentLimits;
  // Points into percentTip's own buffer, and the table below keeps the pointer, so percentTip must
  // stay alive and unchanged until the loop ends.
  const char* kPercentTip = percentTip.c_str();
  const struct {
    const char* box;
    const char* limits;
    const char* pasted;
  } cases[] = {
      {"pricePercent", kPercentTip, "12a5"},
      {"pricePercent", kPercentTip, "1.23456"},
      {"priceDecimals", messages::kPriceDecimalsLimits, "12a5"},
      {"stockNumber", messages::kStockNumberLimits, "12a5"},
      {"stockNumber", messages::kStockNumberLimits, "1234567"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " <- " + c.pasted);
    QLineEdit* box = Child<QLineEdit>(Page(), QString::fromLatin1(c.box));
    EXPECT_EQ(box->toolTip(), QString::fromUtf8(c.limits));
    // A known text to start from, which must survive both the paste and the key. Typed, "1.23456"
    // would leave its first part behind; pasted, it must leave just the 3.
    box->setText(QStringLiteral("3"));
    // Takes away any earlier tip, so that the one checked after the paste is the paste's own.
    QToolTip::hideText();
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("3"));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.limits));
    // A key it refuses, the same.
    QToolTip::hideText();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_EQ(box->text(), QStringLiteral("3"));
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.limits));
  }
  // What fits goes in whole.
  QLineEdit* stock = Child<QLineEdit>(Page(), "stockNumber");
  // Focus is still on the stock box because the table's last row is a stockNumber one; reordering
  // the rows would send these keys elsewhere. Selecting all matters as well: added to the 3
  // already there, 999999 would make seven digits, one too many.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QGuiApplication::clipboard()->setText(QStringLiteral("999999"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(stock->text(), QStringLiteral("999999"));
}

// A number is refused if it is filled in and wrong, even when its option is off, or if it is empty
// while its option is on. Empty decimal places are accepted even with price adjustment on. A
// percentage of 0 is refused but 0.5 is saved, and a stock of 0 is a valid number.
TEST_F(SettingsPageTest, SaveRefusesANumberThatIsWrongOrMissingWhereNeeded) {
  Child<QComboBox>(Page(), "failureHandling")->setCurrentIndex(0);
  // Kept in a named string because the table stores its c_str(); a temporary would be gone before
  // the loop reads it.
  const std::string nines(20, '9');
  const struct {
    bool adjust;
    const char* percent;
    const char* decimals;
    bool uniform;
    const char* stock;
    const char* refusal;  // nullptr: saved
  } cases[] = {
      // Texts as a hand-edited options.ini can bring them in.
      {true, "abc", "0", false, "100", messages::kBadPricePercent},
      {true, "", "0", false, "100", messages::kBadPricePercent},
      {true, "0", "0", false, "100", messages::kBadPricePercent},
      {false, "abc", "0", false, "100", messages::kBadPricePercent},  // filled in, not needed
      {false, "", "", false, "", nullptr},                            // empty and not needed
      {false, "100", "-3", false, "100", messages::kBadPriceDecimals},
      {true, "120.5", "", false, "100", nullptr},  // no one reads the decimal places
      {false, "100", "0", true, "", messages::kBadStockNumber},
      {false, "100", "0", true, nines.c_str(), messages::kBadStockNumber},
      {false, "100", "0", false, "-1", messages::kBadStockNumber},
      {true, "0.5", "4", true, "0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.percent) + " | " + c.decimals + " | " + c.stock);
    // Each row starts without a file, so a key found afterwards was written by this row's save and
    // not by an earlier one.
    std::filesystem::remove_all(dir_.Path("options"));
    Child<QCheckBox>(Page(), "adjustPrice")->setChecked(c.adjust);
    // setText can bring in texts that the keyboard could not, such as "abc" or "-3", so the check
    // made on saving is what gets tested here.
    Child<QLineEdit>(Page(), "pricePercent")->setText(QString::fromLatin1(c.percent));
    Child<QLineEdit>(Page(), "priceDecimals")->setText(QString::fromLatin1(c.decimals));
    Child<QCheckBox>(Page(), "uniformStock")->setChecked(c.uniform);
    Child<QLineEdit>(Page(), "stockNumber")->setText(QString::fromLatin1(c.stock));
    QTest::mouseClick(Child<QPushButton>(Page(), "saveSettings"), Qt::LeftButton);
    const QList<UserDialogs::Message> shown = UserDialogs::TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    if (c.refusal) {
      EXPECT_EQ(shown[0].title, Utf8(messages::kTitleNotice));
      EXPECT_EQ(shown[0].text, Utf8(c.refusal));
      EXPECT_EQ(Read("PR_INFO", "p_type"), "<missing>");  // not even the booleans
    } else {
      EXPECT_EQ(shown[0].text, Utf8(messages::kSettingsSaved));
      // The text is stored as it stands in the box. In the row with empty boxes this expects an
      // empty string, not "<missing>": the key is written even when it has no value.
      EXPECT_EQ(Read("PR_INFO", "price"), c.percent);
      EXPECT_EQ(Read("PR_INFO", "num"), c.stock);
    }
  }
}

// The letters are refused as they are typed, so the box is empty at the save. With adjustPrice
// checked an empty percentage is an error, and the message is the same one that a wrong number
// gives.
TEST_F(SettingsPageTest, RealMessageNamesTheBoxAndSavesNothing) {
  ClickNav(5);
  Child<QComboBox>(Page(), "failureHandling")->setCurrentIndex(0);
  QTest::mouseClick(Child<QCheckBox>(Page(), "adjustPrice"), Qt::LeftButton);
  ASSERT_TRUE(Child<QCheckBox>(Page(), "adjustPrice")->isChecked());
  QTest::mouseClick(Child<QLineEdit>(Page(), "pricePercent"), Qt::LeftButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
  EXPECT_EQ(Child<QLineEdit>(Page(), "pricePercent")->text(), QString());

  RealDialogs real;
  ModalAnswers answers({[](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), Utf8(messages::kTitleNotice));
    EXPECT_EQ(box->text(), Utf8(messages::kBadPricePercent));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), Utf8("确定"));
    QTest::mouseClick(box->buttons()[0], Qt::LeftButton);
  }});
  QTest::mouseClick(Child<QPushButton>(Page(), "saveSettings"), Qt::LeftButton);
  EXPECT_EQ(answers.Answered(), 1u);
  // The refusal comes before any write, so not even an empty file may appear.
  EXPECT_FALSE(FileExists(OptionsPath()));
  EXPECT_EQ(window_->focusWidget(),
            Child<QLineEdit>(Page(), "pricePercent"));  // back where the fault is
}

// A run takes the page as it stands at the click, unsaved changes included, and goes by that
// copy: what the page does later is not the run's.
TEST_F(SettingsPageTest, RunTakesACopyOfThePage) {
  Child<QCheckBox>(Page(), "downloadPictures")->setChecked(true);
  Child<QLineEdit>(Page(), "pricePercent")->setText(QStringLiteral("85"));
  Child<QRadioButton>(Page(), "format4X")->setChecked(true);
  Child<QComboBox>(Page(), "failureHandling")->setCurrentIndex(1);
  // The result is optional, so it must be checked before it is dereferenced.
  const std::optional<SettingsRecord> taken = Page().RecordForRun();
  ASSERT_TRUE(taken);
  const RunSettings run = RunSettingsOf(*taken);
  EXPECT_TRUE(run.downloadDescriptionPictures);
  EXPECT_EQ(run.pricePercent, "85");
  EXPECT_EQ(run.layout, PackageLayout::k4X);
  EXPECT_EQ(run.pictureFailureMode, PictureFailureMode::kDelete);
  // Changes the page after the copy was taken. The run settings derived from the copy must stay
  // equal to the earlier ones, while the page's own record moves to 5X.
  Child<QRadioButton>(Page(), "format5X")->setChecked(true);
  EXPECT_EQ(RunSettingsOf(*taken), run);
  EXPECT_EQ(Page().Record().layout, PackageLayout::k5X);
}

// The percentage is the new price as a share of the old one: the example beside the box shows
// what 100.00 becomes as the boxes are typed, the box's tool tip says how to read it, and a run
// whose percentage is far from 100 (below 50, above 300) asks first; "否" starts nothing.
TEST_F(SettingsPageTest, ThePercentageSaysWhatItMeansAndAnUnusualOneIsAskedAbout) {
  ClickNav(5);
  QLineEdit* percent = Child<QLineEdit>(Page(), "pricePercent");
  QLineEdit* decimals = Child<QLineEdit>(Page(), "priceDecimals");
  QLabel* example = Child<QLabel>(Page(), "priceExample");
  EXPECT_TRUE(percent->toolTip().startsWith(Utf8("110 = 加价10%，90 = 打九折")));
  EXPECT_EQ(example->toolTip(), Utf8("110 = 加价10%，90 = 打九折"));
  // Replaces the whole text of a box by mouse and keyboard; an empty text just clears it. The
  // box's page must be the one showing, hence the ClickNav(5) before it is used. A failed ASSERT
  // leaves the lambda, not the test.
  auto type = [this](QLineEdit* box, const char* text) {
    // Back from a message box, the window is the active one again, as a click would make it.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
  };
  // Empty decimal places mean no rounding: 87.5 stays 87.5. Otherwise the example is rounded to
  // that many places: 33.333 with 1 gives 33.3, and 112.345 with 2 gives 112.35, the half going
  // up. With no percentage there is no price to show, so a question mark stands in its place.
  const struct {
    const char* percent;
    const char* decimals;
    const char* shown;
  } examples[] = {
      {"110", "0", "例：100.00 → 110"},        {"10", "", "例：100.00 → 10"},
      {"87.5", "", "例：100.00 → 87.5"},       {"33.333", "1", "例：100.00 → 33.3"},
      {"112.345", "2", "例：100.00 → 112.35"}, {"", "0", "例：100.00 → ?"},
  };
  for (const auto& e : examples) {
    SCOPED_TRACE(std::string(e.percent) + " / " + e.decimals);
    type(percent, e.percent);
    type(decimals, e.decimals);
    EXPECT_EQ(example->text(), Utf8(e.shown));
  }

  Child<QComboBox>(Page(), "failureHandling")->setCurrentIndex(0);
  QTest::mouseClick(Child<QCheckBox>(Page(), "adjustPrice"), Qt::LeftButton);
  ASSERT_TRUE(Child<QCheckBox>(Page(), "adjustPrice")->isChecked());
  type(decimals, "2");
  ClickNav(2);
  // Gives the list an item, so that once the question is passed the first thing to stop the run is
  // the save-path box, which this test leaves empty.
  Child<ItemListView>(*window_, "itemList")->AppendRow({"t", "", "http://x/item.htm?id=1", "1"});
  QPushButton* generate = Child<QPushButton>(*window_, "generate");
  RealDialogs real;
  // Both limits belong to the usual range: 50 and 300 raise no question, while 49.99 and 300.5 do.
  const struct {
    const char* percent;
    bool asked;
  } runs[] = {{"10", true}, {"49.99", true}, {"50", false}, {"300", false}, {"300.5", true}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.percent);
    ClickNav(5);
    type(percent, r.percent);
    ClickNav(2);
    // Asked: "否" by Enter (its default) starts nothing; then "是" goes on to the run's own checks
    // (here: the empty save-path box).
    for (const bool yes : {false, true}) {
      // Without a question there is nothing to decline, so such a row has just the pass in which
      // the run goes on.
      if (!r.asked && !yes) continue;
      // The answers are listed in the order the boxes appear: the question first, if there is one,
      // then the save-path message. The lambdas hold r and yes by reference, which is sound
      // because they run during the click, within this same pass.
      std::vector<ModalAnswers::Answer> expected;
      if (r.asked)
        expected.push_back([&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->text(), Utf8("价格将变为原价的 ") + QString::fromLatin1(r.percent) +
                                     Utf8("%，确定吗？"));
          // "否" has the focus when the box opens, so one Tab reaches "是". Space then presses
          // whichever button has the focus, and the text check before it confirms which one that
          // is.
          if (yes) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
          EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget())->text(),
                    yes ? Utf8("是") : Utf8("否"));
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        });
      if (yes)
        expected.push_back([&](QWidget* modal) {
          EXPECT_EQ(qobject_cast<QMessageBox*>(modal)->text(), Utf8(messages::kCheckSaveFileName));
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
      ModalAnswers answers(expected);
      QTest::mouseClick(generate, Qt::LeftButton);
      // Declining gives 1 box, accepting gives 2, and a row that is not asked gives 1, the
      // save-path message alone.
      EXPECT_EQ(answers.Answered(), (r.asked ? 1u : 0u) + (yes ? 1u : 0u));
      // No collection may exist in either case: "否" starts nothing, and after "是" the empty save
      // path stops the run.
      EXPECT_EQ(window_->State().collection, nullptr);
    }
  }
}

}  // namespace
}  // namespace kestrune
