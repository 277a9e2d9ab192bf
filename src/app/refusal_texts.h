// The texts by which both front ends refuse a collection (UTF-8): the desktop program shows
// them in message boxes, the console prints them. One home, so the two never drift apart.
#pragma once

#include "engine/save_location.h"

namespace kestrune::refusals {

// No credential list could be had at start.
inline constexpr char kCredentialLoadFailed[] = "预定信息 加载失败，请重新启动--";

// What StartRun's refusals say.
inline constexpr char kNoSavePath[] = "请检查保存的文件名是否正确！";
inline constexpr char kSavePathUnusable[] =
    "请检查保存路径：文件夹必须已经存在并且可以写入，文件名必须以.csv结尾！";
inline constexpr char kTooManyRows[] =
    "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！";
// A journal beside the package that the run cannot go on from, followed by its path.
// A retry of a package beside which no run's journal is kept (+ the package's path).
inline constexpr char kNothingToRetry[] = "这个数据包旁没有上次采集的记录，无法重试失败的宝贝：";
inline constexpr char kOtherRunsJournal[] =
    "数据包旁的采集记录属于另一个列表或另一组设置，未开始采集：";
inline constexpr char kJournalUnusable[] = "采集记录无法写入：";
// A file at the journal's name that is no journal (it is never changed), followed by its path.
inline constexpr char kNotJournal[] = "数据包旁的文件不是采集记录，未开始采集，也没有改动它：";
// Another run (another program or window) is collecting the same package, followed by the
// package's path.
inline constexpr char kPackageInUse[] = "另一个采集正在生成这个数据包，未开始采集：";
inline constexpr char kEmptyList[] = "宝贝列表为空：列表文件中没有可用的宝贝";

// The comparison with an earlier package cannot be made; each followed by the earlier package's
// manifest path (kSinceIsPackage: the package's path). Nothing was requested or changed.
inline constexpr char kSinceNoManifest[] = "上次的数据包旁没有清单文件，无法比较，未开始采集：";
inline constexpr char kSinceDamaged[] = "上次的数据包的清单文件已损坏，无法比较，未开始采集：";
// Between the two: the name of the first setting that differs.
inline constexpr char kSinceOtherSettingsHead[] = "上次的数据包是用另一组设置生成的（";
inline constexpr char kSinceOtherSettingsTail[] = "不同），无法比较，未开始采集：";
inline constexpr char kSinceIsPackage[] =
    "比较用的数据包就是这次要生成的数据包，它不会被改动，未开始采集：";
// What stays possible: the whole list collected without the comparison.
inline constexpr char kCollectAllInstead[] = "重新采集全部";

// The save path in detail, each followed by the path (or its folder, see NamesFolder).
inline constexpr char kRelativePath[] = "保存路径必须是完整路径：";
inline constexpr char kNotCsv[] = "数据包文件名必须以.csv结尾：";
inline constexpr char kIsFolder[] = "保存路径是一个文件夹：";
inline constexpr char kNoFolder[] = "保存的文件夹不存在：";
inline constexpr char kFolderNotWritable[] = "保存的文件夹不能写入：";
inline constexpr char kOwnFile[] = "数据包不能写到列表文件或配置文件上：";
// A run in batches beside a higher-numbered package of an older run, followed by its path.
inline constexpr char kStaleBatchPackage[] =
    "数据包旁有以前分批采集留下的数据包，这次采集不会替换它：";

// The detailed text of a save-path problem; "" for none.
inline const char* SavePathProblemText(SavePathProblem problem) {
  switch (problem) {
    case SavePathProblem::kNone:
      break;
    case SavePathProblem::kRelative:
      return kRelativePath;
    case SavePathProblem::kNotCsv:
      return kNotCsv;
    case SavePathProblem::kIsFolder:
      return kIsFolder;
    case SavePathProblem::kNoFolder:
      return kNoFolder;
    case SavePathProblem::kFolderNotWritable:
      return kFolderNotWritable;
  }
  return "";
}

// True when the problem's text is followed by the path's folder rather than the path itself.
inline bool NamesFolder(SavePathProblem problem) {
  return problem == SavePathProblem::kNoFolder || problem == SavePathProblem::kFolderNotWritable;
}

}  // namespace kestrune::refusals
