// The settings page "宝贝采集设置": LoadSettings fills its controls from options.ini once at
// start-up and SaveSettings ("保存配置") writes them back; a run takes a copy of them when it
// starts (RecordForRun) and goes by that copy to its end.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "app/settings_file.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kestrune {

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  // optionsPath: the GBK path of options/options.ini.
  SettingsPage(QWidget* parent, std::string optionsPath);

  void LoadSettings();
  void SaveSettings();

  // The page as a record, and a record put onto the page (the enabled state of
  // "只下载淘宝空间图片" included).
  SettingsRecord Record() const;
  void Apply(const SettingsRecord& record);

  // The page for "生成数据包": none for settings a run cannot use (CheckSettingsRecord, the check
  // saving makes), after the first such setting is named in the message box "保存配置" shows
  // for it.
  // A ticked "价格调整" whose percentage is below 50 or above 300 is asked about first ("否":
  // none).
  std::optional<SettingsRecord> RecordForRun();

 private:
  QCheckBox* downloadPictures = nullptr;  // "下载描述图片"
  QCheckBox* taobaoOnly = nullptr;        // "只下载淘宝空间图片"
  QComboBox* failureHandling = nullptr;   // "描述图片下载失败处理方式："
  QCheckBox* adjustPrice = nullptr;       // "价格调整"
  QLineEdit* pricePercent = nullptr;
  QLineEdit* priceDecimals = nullptr;
  QLabel* priceExample = nullptr;     // "例：100.00 → 110", beside the two boxes
  QCheckBox* uniformStock = nullptr;  // "库存统一为"
  QLineEdit* stockNumber = nullptr;
  QLineEdit* replaceFrom[3] = {};  // "价格1", "价格2", "价格3"
  QLineEdit* replaceTo[3] = {};    // "价格11", "价格22", "价格33"
  QRadioButton* format4X = nullptr;
  QRadioButton* format5X = nullptr;
  QComboBox* parallelPictures = nullptr;  // "同时下载图片：", 1 to 4 (item 0 is 1)
  QPushButton* saveButton = nullptr;      // "保存配置"

  // A number box that is filled in must hold what it means, and one that its ticked check box
  // needs must be filled in; otherwise the box is named and focused, and false.
  bool NumberBoxesValid();
  // The message of problem, shown; for saving, its control takes the focus. False for a
  // problem, true for none (and, when ignoreFailureHandling, for a missing failure-handling item).
  bool SayProblem(SettingsProblem problem, bool focus, bool ignoreFailureHandling);
  // What 100.00 becomes with the two boxes as they stand.
  void ShowPriceExample();

  std::string optionsPath_;
};

}  // namespace kestrune
