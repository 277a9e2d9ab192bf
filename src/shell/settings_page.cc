#include "shell/settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolTip>

#include "engine/record_assembly.h"
#include "shell/gui_gate.h"
#include "shell/messages.h"
#include "shell/number_box.h"
#include "shell/qt_child.h"
#include "shell/qt_text.h"
#include "shell/user_dialogs.h"
#include "text/files.h"
#include "text/numbers.h"
#include "text/profile.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w = -1, int h = 20) {
  auto* label = MakeChild<QLabel>(text, parent);
  if (w < 0) w = label->sizeHint().width() + 4;
  label->setGeometry(x, y, w, h);
  return label;
}

// A section title followed by a horizontal rule.
void Section(QWidget* parent, const QString& title, int y) {
  QLabel* label = Label(parent, title, 16, y);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->adjustSize();
  auto* rule = MakeChild<QFrame>(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  const int x = 16 + label->width() + 8;
  rule->setGeometry(x, y + label->height() / 2, 670 - x, 2);
}

QLineEdit* Box(QWidget* parent, const QString& name, const QString& text, int x, int y, int w) {
  auto* box = MakeChild<QLineEdit>(text, parent);
  box->setObjectName(name);
  box->setGeometry(x, y, w, 22);
  return box;
}

QCheckBox* Check(QWidget* parent, const QString& name, const QString& text, int x, int y) {
  auto* check = MakeChild<QCheckBox>(text, parent);
  check->setObjectName(name);
  check->move(x, y);
  check->adjustSize();
  return check;
}

// The directory part of a GBK path, up to its last separator: the system's own or "/", which
// Windows takes as well (the options file's path is joined with it). Searched character by
// character, as a GBK character's second byte may be a backslash.
std::string FolderOf(const std::string& path) {
  std::size_t last = std::string::npos;
  for (const std::string_view separator : {kPathSeparatorText, std::string_view("/")})
    for (std::size_t pos = 0; (pos = FindGbk(path, separator, pos)) != std::string::npos; ++pos)
      if (last == std::string::npos || pos > last) last = pos;
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent, std::string optionsPath)
    : QWidget(parent), optionsPath_(std::move(optionsPath)) {
  setObjectName(QStringLiteral("settingsPage"));
  auto* group = MakeChild<QGroupBox>(QStringLiteral("宝贝采集设置"), this);
  group->setGeometry(7, 5, 687, 457);

  Section(group, QStringLiteral("宝贝图片选项"), 26);
  downloadPictures =
      Check(group, QStringLiteral("downloadPictures"), QStringLiteral("下载描述图片"), 36, 54);
  taobaoOnly =
      Check(group, QStringLiteral("taobaoOnly"), QStringLiteral("只下载淘宝空间图片"), 170, 54);
  Label(group, QStringLiteral("（只有“下载描述图片”选择时才有效）"), 330, 54);
  // Available as soon as the description pictures are, not only after the next load.
  connect(downloadPictures, &QCheckBox::toggled, taobaoOnly, &QWidget::setEnabled);
  Label(group, QStringLiteral("描述图片下载失败处理方式："), 36, 86);
  failureHandling = MakeChild<QComboBox>(group);
  failureHandling->setObjectName(QStringLiteral("failureHandling"));
  failureHandling->addItems({QStringLiteral("保持不变"), QStringLiteral("删除图片"),
                             QStringLiteral("重新下载 仍失败删除")});
  failureHandling->setCurrentIndex(-1);  // the form chooses nothing
  failureHandling->setGeometry(214, 84, 170, 24);
  Label(group, QStringLiteral("（建议选择带删除的选项）"), 392, 86);

  Section(group, QStringLiteral("宝贝信息选项"), 124);
  Label(group, QStringLiteral("宝贝价格："), 36, 154);
  adjustPrice = Check(group, QStringLiteral("adjustPrice"), QStringLiteral("价格调整"), 112, 154);
  pricePercent = Box(group, QStringLiteral("pricePercent"), QStringLiteral("100"), 200, 153, 56);
  Label(group, QStringLiteral("％ 保留小数位"), 262, 154);
  priceDecimals = Box(group, QStringLiteral("priceDecimals"), QStringLiteral("0"), 356, 153, 40);
  priceExample = Label(group, QString(), 404, 154, 264);
  priceExample->setObjectName(QStringLiteral("priceExample"));
  priceExample->setToolTip(QString::fromUtf8(messages::kPricePercentMeaning));
  Label(group, QStringLiteral("宝贝库存："), 36, 186);
  uniformStock =
      Check(group, QStringLiteral("uniformStock"), QStringLiteral("库存统一为"), 112, 186);
  stockNumber = Box(group, QStringLiteral("stockNumber"), QStringLiteral("100"), 212, 185, 56);
  // A percentage above 0, 0 to 4 decimal places, a whole stock from 0 to 999999.
  // A refused key or paste leaves the box as it was; its tool tip says at once what it takes.
  LimitNumberBox(pricePercent, QStringLiteral("[0-9]{1,6}(\\.[0-9]{1,4})?"), true,
                 QString::fromUtf8(messages::kPricePercentMeaning) + QLatin1Char('\n') +
                     QString::fromUtf8(messages::kPricePercentLimits));
  LimitNumberBox(priceDecimals, QStringLiteral("[0-4]"), false,
                 QString::fromUtf8(messages::kPriceDecimalsLimits));
  LimitNumberBox(stockNumber, QStringLiteral("0|[1-9][0-9]{0,5}"), false,
                 QString::fromUtf8(messages::kStockNumberLimits));

  // The example follows both boxes as they are typed, with the rounding a run would make.
  connect(pricePercent, &QLineEdit::textChanged, this, &SettingsPage::ShowPriceExample);
  connect(priceDecimals, &QLineEdit::textChanged, this, &SettingsPage::ShowPriceExample);
  ShowPriceExample();

  Section(group, QStringLiteral("替换设置"), 224);
  const QString rowNames[3] = {QStringLiteral("替换一："), QStringLiteral("替换二："),
                               QStringLiteral("替换三：")};
  for (int i = 0; i < 3; ++i) {
    const int y = 252 + 32 * i;
    Label(group, rowNames[i], 36, y + 1);
    replaceFrom[i] = Box(group, QStringLiteral("replaceFrom%1").arg(i + 1), QString(), 100, y, 140);
    Label(group, QStringLiteral("-->"), 248, y + 1);
    replaceTo[i] = Box(group, QStringLiteral("replaceTo%1").arg(i + 1), QString(), 280, y, 140);
  }
  auto* note =
      MakeChild<QLabel>(QStringLiteral("说明： 替换只是简单的替换，比如QQ、手机号等\n"
                                       "       替换的对象是 宝贝标题跟宝贝描述信息里面的内容"),
                        group);
  note->setFrameShape(QFrame::StyledPanel);
  note->setWordWrap(true);
  note->setMargin(6);
  note->setGeometry(436, 250, 232, 88);

  Section(group, QStringLiteral("生成选项"), 356);
  format4X = MakeChild<QRadioButton>(QStringLiteral("生成淘宝助理4.X数据"), group);
  format4X->setObjectName(QStringLiteral("format4X"));
  format4X->move(36, 386);
  format4X->adjustSize();
  format5X = MakeChild<QRadioButton>(QStringLiteral("生成淘宝助理5.X数据"), group);
  format5X->setObjectName(QStringLiteral("format5X"));
  format5X->move(236, 386);
  format5X->adjustSize();
  format5X->setChecked(true);
  // The pictures of one item a worker downloads at once; 1 downloads them one after another.
  Label(group, QStringLiteral("每个线程同时下载图片："), 420, 386);
  parallelPictures = MakeChild<QComboBox>(group);
  parallelPictures->setObjectName(QStringLiteral("parallelPictures"));
  for (int k = 1; k <= kMaxParallelPictures; ++k) parallelPictures->addItem(QString::number(k));
  parallelPictures->setCurrentIndex(kDefaultParallelPictures - 1);
  parallelPictures->setGeometry(600, 383, 60, 24);
  auto* formats = MakeChild<QButtonGroup>(this);
  formats->addButton(format4X);
  formats->addButton(format5X);

  saveButton = MakeChild<QPushButton>(QStringLiteral("保存配置"), group);
  saveButton->setAutoDefault(true);  // Enter on it saves, as Space does
  saveButton->setObjectName(QStringLiteral("saveSettings"));
  saveButton->setGeometry(560, 410, 100, 30);
  connect(saveButton, &QPushButton::clicked, this, &SettingsPage::SaveSettings);
}

SettingsRecord SettingsPage::Record() const {
  SettingsRecord r;
  r.downloadDescriptionPictures = downloadPictures->isChecked();
  r.taobaoPicturesOnly = taobaoOnly->isChecked();
  r.taobaoPicturesOnlyEnabled = taobaoOnly->isEnabled();
  r.adjustPrice = adjustPrice->isChecked();
  r.uniformStock = uniformStock->isChecked();
  // The list's items in the order of the modes; -1 when nothing is chosen.
  const int item = failureHandling->currentIndex();
  if (item >= 0 && item <= 2) r.failureHandling = static_cast<PictureFailureMode>(item);
  r.pricePercent = ToGbk(pricePercent->text());
  r.priceDecimals = ToGbk(priceDecimals->text());
  r.stockNumber = ToGbk(stockNumber->text());
  for (int i = 0; i < 3; ++i) {
    r.replaceFrom[i] = ToGbk(replaceFrom[i]->text());
    r.replaceTo[i] = ToGbk(replaceTo[i]->text());
  }
  r.layout = format4X->isChecked() ? PackageLayout::k4X : PackageLayout::k5X;
  r.parallelPictures = parallelPictures->currentIndex() + 1;  // 0 when nothing is chosen
  return r;
}

void SettingsPage::Apply(const SettingsRecord& r) {
  downloadPictures->setChecked(r.downloadDescriptionPictures);
  taobaoOnly->setChecked(r.taobaoPicturesOnly);
  taobaoOnly->setEnabled(r.taobaoPicturesOnlyEnabled);
  adjustPrice->setChecked(r.adjustPrice);
  uniformStock->setChecked(r.uniformStock);
  failureHandling->setCurrentIndex(r.failureHandling ? static_cast<int>(*r.failureHandling) : -1);
  pricePercent->setText(ToQString(r.pricePercent));
  priceDecimals->setText(ToQString(r.priceDecimals));
  stockNumber->setText(ToQString(r.stockNumber));
  for (int i = 0; i < 3; ++i) {
    replaceFrom[i]->setText(ToQString(r.replaceFrom[i]));
    replaceTo[i]->setText(ToQString(r.replaceTo[i]));
  }
  if (r.layout == PackageLayout::k4X)
    format4X->setChecked(true);
  else
    format5X->setChecked(true);
  parallelPictures->setCurrentIndex(r.parallelPictures - 1);  // -1 (nothing chosen) for 0
}

void SettingsPage::LoadSettings() { Apply(LoadSettingsFile(optionsPath_, Record())); }

bool SettingsPage::SayProblem(SettingsProblem problem, bool focus, bool ignoreFailureHandling) {
  QWidget* control = nullptr;
  const char* title = messages::kTitleNotice;
  const char* message = nullptr;
  switch (problem) {
    case SettingsProblem::kNone:
      return true;
    case SettingsProblem::kPricePercent:
      control = pricePercent;
      message = messages::kBadPricePercent;
      break;
    case SettingsProblem::kPriceDecimals:
      control = priceDecimals;
      message = messages::kBadPriceDecimals;
      break;
    case SettingsProblem::kStockNumber:
      control = stockNumber;
      message = messages::kBadStockNumber;
      break;
    case SettingsProblem::kFailureHandling:
      if (ignoreFailureHandling) return true;
      control = failureHandling;
      title = messages::kTitleInfo;
      message = messages::kChooseFailureHandling;
      break;
    case SettingsProblem::kParallelPictures:
      control = parallelPictures;
      message = messages::kChooseParallelPictures;
      break;
  }
  UserDialogs::Inform(this, title, message);
  if (focus) {
    control->setFocus();
    if (auto* box = qobject_cast<QLineEdit*>(control)) box->selectAll();
  }
  return false;
}

bool SettingsPage::NumberBoxesValid() {
  // Saving writes the four check boxes before it looks at the failure handling, and says so.
  return SayProblem(CheckSettingsRecord(Record()), true, true);
}

std::optional<SettingsRecord> SettingsPage::RecordForRun() {
  SettingsRecord record = Record();
  // The page may be out of sight: its controls keep the focus where it is.
  if (!SayProblem(CheckSettingsRecord(record), false, false)) return std::nullopt;
  // "10" meant as "ten percent more" would list everything at a tenth of its price.
  double percent = 100;
  if (record.adjustPrice && ParseDecimal(record.pricePercent, percent) &&
      (percent < 50 || percent > 300) &&
      !UserDialogs::Ask(
          window(), messages::kTitleNotice,
          QString::fromUtf8(messages::kUnusualPricePercent).arg(ToQString(record.pricePercent))))
    return std::nullopt;
  return record;
}

void SettingsPage::ShowPriceExample() {
  const std::string percent = ToGbk(pricePercent->text());
  double value = 0;
  // A box still being typed ("", "0", "1.") has no price to show yet.
  const QString shown =
      ParseDecimal(percent, value) && value > 0
          ? ToQString(AdjustPrice("100.00", percent, ToGbk(priceDecimals->text())))
          : QStringLiteral("?");
  priceExample->setText(QString::fromUtf8(messages::kPriceExample).arg(shown));
}

void SettingsPage::SaveSettings() {
  // A percentage of "abc" would price every item at 0: nothing is saved until the boxes hold
  // numbers.
  if (!NumberBoxesValid()) return;
  // The folder may be missing on a first start; without it nothing could be kept.
  const std::string folder = FolderOf(optionsPath_);
  if (!folder.empty()) CreateFolders(folder);
  switch (SaveSettingsFile(optionsPath_, Record())) {
    case SaveSettingsResult::kNoFailureHandling:
      UserDialogs::Inform(this, messages::kTitleInfo, messages::kChooseFailureHandling);
      return;
    case SaveSettingsResult::kSaved:
      UserDialogs::Inform(this, messages::kTitleNotice, messages::kSettingsSaved);
      return;
    case SaveSettingsResult::kWriteFailed:
      UserDialogs::Inform(this, messages::kTitleNotice, messages::kSettingsSaveFailed);
      return;
  }
}

}  // namespace kestrune
