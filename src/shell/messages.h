// Every message box text and title of the desktop program, in one place (UTF-8; shown through
// UserDialogs). Other windows' fixed captions stay beside their widgets.
#pragma once

#include "app/refusal_texts.h"

namespace kestrune::messages {

// Titles.
inline constexpr char kTitleNotice[] = "提示";
inline constexpr char kTitleInfo[] = "信息：";
inline constexpr char kTitleImport[] = "温馨提示：";

// Start-up.
inline constexpr const char* kCredentialLoadFailed = refusals::kCredentialLoadFailed;
// Followed by one line per bad key of kestrune.ini.
inline constexpr char kDeploySettingsInvalid[] = "部署文件 kestrune.ini 的设置有误，程序无法启动：";
// Followed by the line that says why options.ini cannot be read.
inline constexpr char kSettingsFileInvalid[] = "设置文件 options.ini 无法读取，程序无法启动：";

// The comparison with an earlier package ("与上次的数据包比较...").
inline constexpr char kCompareWithEarlier[] = "与上次的数据包比较，只生成新增和有变化的宝贝";
inline constexpr char kChooseEarlier[] = "选择";
inline constexpr char kNoEarlierPackage[] =
    "没有找到上次的数据包：请点“选择”指定上次的数据包，或者不勾选比较，重新采集全部。";
// After the refusal's own text: what stays possible.
inline constexpr char kCompareRefusedQuestion[] = "不比较，重新采集全部宝贝吗？";
inline constexpr const char* kCollectAll = refusals::kCollectAllInstead;
inline constexpr char kCancelCollectAll[] = "取消";
// A list that needs batches with the comparison ticked (%1: the most items of one run), then
// kCompareRefusedQuestion.
inline constexpr char kCompareNotInBatches[] =
    "列表中的宝贝超过一次采集的上限（%1 个），分批采集时不能与上次的数据包比较。";

// The save path ("更改").
inline constexpr char kCheckFileName[] = "请检查文件名是否正确！";

// Settings page ("保存配置").
inline constexpr char kChooseFailureHandling[] = "请设置图片下载失败处理方式";
inline constexpr char kSettingsSaved[] = "已经保存！";
inline constexpr char kSettingsSaveFailed[] = "配置保存失败！";
inline constexpr char kBadPricePercent[] = "请填写正确的价格调整百分比（大于0的数字）！";
inline constexpr char kBadPriceDecimals[] = "请填写正确的保留小数位（0到4的整数）！";
inline constexpr char kBadStockNumber[] = "请填写正确的统一库存数量（0到999999的整数）！";
inline constexpr char kChooseParallelPictures[] = "请选择每个线程同时下载的图片数（1到4）！";
// The number boxes' tool tips, shown at once when a key or a paste is refused.
inline constexpr char kPricePercentLimits[] = "只能填写大于0的数字：最多6位整数，4位小数";
inline constexpr char kPriceDecimalsLimits[] = "只能填写0到4的整数";
inline constexpr char kStockNumberLimits[] = "只能填写0到999999的整数";
// The percentage box is the new price as a percentage of the old one, not a change by it: its
// tool tip says so above its limits, the example beside it shows what 100.00 becomes (%1), and
// a run whose percentage is below 50 or above 300 asks first (%1: the box's text).
inline constexpr char kPricePercentMeaning[] = "110 = 加价10%，90 = 打九折";
inline constexpr char kPriceExample[] = "例：100.00 → %1";
inline constexpr char kUnusualPricePercent[] = "价格将变为原价的 %1%，确定吗？";

// Collection run ("生成数据包"); the refusals are shared with the console.
inline constexpr const char* kCheckSaveFileName = refusals::kNoSavePath;
inline constexpr const char* kSavePathUnusable = refusals::kSavePathUnusable;
inline constexpr const char* kTooManyItems = refusals::kTooManyRows;
inline constexpr const char* kOtherRunsJournal = refusals::kOtherRunsJournal;
inline constexpr const char* kJournalUnusable = refusals::kJournalUnusable;
inline constexpr const char* kNotJournal = refusals::kNotJournal;
inline constexpr const char* kPackageInUse = refusals::kPackageInUse;
// "重试失败的宝贝" when the package's journal has gone since (+ the package's path).
inline constexpr const char* kNothingToRetry = refusals::kNothingToRetry;
// An unfinished run of the same list at "生成数据包": its journal and the three answers.
inline constexpr char kUnfinishedRun[] = "上次对这个列表的采集没有完成，已完成的宝贝记录在：";
// How far it got: %1 items done, %2 still to be collected.
inline constexpr char kUnfinishedRunCounts[] = "已完成 %1 个，还剩 %2 个。";
inline constexpr char kUnfinishedRunQuestion[] =
    "继续采集：已完成的宝贝不再下载；重新开始：丢弃记录，全部重新下载。";
inline constexpr char kContinueRun[] = "继续采集";
inline constexpr char kRestartRun[] = "重新开始";
inline constexpr char kCancelRun[] = "取消";
// At start, an unfinished run of an earlier start: kUnfinishedAtStart + the package's path, a
// line kUnfinishedRunCounts, then the question and its three answers.
inline constexpr char kUnfinishedAtStart[] = "上次有一次采集没有完成，数据包：";
inline constexpr char kUnfinishedAtStartQuestion[] =
    "继续采集：载入那次的宝贝列表，已完成的宝贝不再下载；放弃：删除那次的采集记录。";
inline constexpr char kLaterRun[] = "以后再说";
inline constexpr char kGiveUpRun[] = "放弃这次采集";
// A list longer than one run takes: "是" collects it in batches (%1 rows, %2 batches, the first
// and the last package); "否" refuses it with kTooManyItems.
inline constexpr char kBatchesQuestion[] =
    "列表中有%1个宝贝，每次采集不超过1000个。\n是否分为%2批依次采集？数据包依次为：\n%3\n……\n%4";
// "生成数据包" over packages that are there already: the one at the save path (kPackageExists +
// the path), or a run in batches' own (kPackagesExist) and those an older run in more batches
// left beside them (kStaleBatchPackages), one path a line; then kReplaceQuestion and the three
// answers ("另存为" opens the save dialog). "覆盖" removes the older run's packages.
inline constexpr char kPackageExists[] = "数据包已经存在：";
inline constexpr char kPackagesExist[] = "这些数据包已经存在，采集会替换它们：";
inline constexpr char kStaleBatchPackages[] =
    "以前分批采集留下的这些数据包不属于这次采集，选择“覆盖”会删除它们：";
inline constexpr char kReplaceQuestion[] =
    "覆盖：替换原有的数据包；另存为：另选一个文件名；取消：不采集。";
inline constexpr char kReplacePackage[] = "覆盖";
inline constexpr char kSaveAsOther[] = "另存为";
// An older package that "覆盖" could not remove, followed by its path.
inline constexpr char kStalePackageNotRemoved[] = "以前的数据包无法删除：";
// A journal of another list at "生成数据包": "是" discards it.
inline constexpr char kOtherRunsJournalQuestion[] =
    "选择“是”丢弃这个记录并重新开始采集，选择“否”不采集。";

// The end of a run. A failed write: kPackageWriteFailed + the path, a line with why, and for a
// run's package kPackageKept; the save dialog follows.
inline constexpr char kPackageWriteFailed[] = "数据包文件写入失败：";
inline constexpr char kSaveFolderMissing[] = "保存数据包的文件夹已经不存在。";
inline constexpr char kSavePathIsFolder[] = "保存路径上已经有一个同名的文件夹。";
inline constexpr char kSavePathNotWritable[] =
    "这个位置不能写入，请检查文件夹的写入权限和磁盘空间。";
inline constexpr char kPackageKept[] = "采集到的宝贝都还在，请选择另一个位置保存数据包。";
// Asked when the save dialog is cancelled; "否" offers the dialog again.
inline constexpr char kGiveUpPackage[] = "不保存这个数据包吗？选择“是”，这次采集到的宝贝将会丢失。";
// No item succeeded; with an older file at the path, a line kOlderPackageKept + the path.
inline constexpr char kNothingCollected[] = "没有采集到任何宝贝，未生成数据包。";
inline constexpr char kOlderPackageKept[] = "原有的数据包未被替换：";

// The list commands.
inline constexpr char kListImported[] = "已经成功导入宝贝列表！";
inline constexpr char kListImportEmpty[] = "列表文件中没有可导入的宝贝！";
inline constexpr char kListFileNotRegular[] = "所选的不是普通的列表文件，没有导入！";
inline constexpr char kListFileTooLarge[] = "列表文件超过64MB，没有导入！";
inline constexpr char kListExported[] = "宝贝列表已经成功导出！";
inline constexpr char kListExportFailed[] = "宝贝列表导出失败！";
inline constexpr char kOpenLinkFailed[] = "无法用浏览器打开宝贝链接！";
inline constexpr char kWorkbookWriteFailed[] = "电子表格文件写入失败！";
inline constexpr char kNoSpreadsheetProgram[] = "没有找到可以打开电子表格文件的程序！";
// "清空" of rows that are neither collected nor exported (%1: how many); "否" keeps them.
inline constexpr char kClearUnkeptRows[] =
    "列表中的 %1 个宝贝既没有采集也没有导出，确定要清空列表吗？（清空后可以按 Ctrl+Z 撤销）";
// "复制宝贝地址", "复制宝贝名称" and Ctrl+C with no row selected (the clipboard is left alone).
inline constexpr char kNoRowSelected[] = "没有选中任何宝贝，请先在列表中选中宝贝！";

// The completion window's "打开文件夹".
inline constexpr char kOpenFolderFailed[] = "无法打开数据包所在的文件夹！";

// The package viewer ("数据包预览"). Why an edit is refused comes with the package's own
// problems from app/package_check.h (PackageEditProblemText), shared with the console.
// kPackageUnreadable and kPackageSaveFailed are followed by the path and a line with why.
inline constexpr char kPackageUnreadable[] = "无法读取数据包：";
inline constexpr char kPackageSaveFailed[] = "数据包保存失败：";
inline constexpr char kPackageTextWithoutGbkForm[] =
    "含有GBK无法表示的字符，淘宝助理读不出来，请换一个字！";
// Closing or opening another package with unsaved edits, and the three answers.
inline constexpr char kPackageChanged[] = "数据包已经修改，是否保存修改？";
inline constexpr char kSavePackage[] = "保存";
inline constexpr char kDiscardPackageChanges[] = "不保存";
inline constexpr char kStayInViewer[] = "取消";
// The price and quantity boxes' tool tips, shown at once when a key or a paste is refused.
inline constexpr char kPackagePriceLimits[] = "只能填写大于0的价格：最多8位整数，2位小数";
inline constexpr char kPackageQuantityLimits[] = "只能填写0到999999的整数";
// The menu entry and the completion window's button.
inline constexpr char kViewPackage[] = "数据包预览";

// The exit confirmation, under its question, when leaving would lose something: the rows
// (kExitUnkeptRowsBefore + the count + kExitUnkeptRowsAfter), the run under way.
inline constexpr char kExitUnkeptRowsBefore[] = "列表中还有 ";
inline constexpr char kExitUnkeptRowsAfter[] = " 个宝贝既没有采集也没有导出，退出后将会丢失！";
inline constexpr char kExitRunGoing[] =
    "正在采集宝贝，退出将停止采集；已完成的宝贝都已记录，下次启动程序时可以继续采集。";

}  // namespace kestrune::messages
