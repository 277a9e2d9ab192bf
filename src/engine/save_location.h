// Where a data package goes: the folder (ending with the separator) and the CSV's base name.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

struct SaveLocation {
  std::string saveDirectory;  // up to and including the last separator; "" when there is none
  std::string csvBaseName;    // file name before its first dot; "" without a dot or at a dot
};

SaveLocation SplitSavePath(std::string_view path);

// The package's folder and its whole file name without the extension (after the last dot):
// the files a run keeps beside its package (the journal, the failed list) are named after it,
// so shop.jan.csv and shop.feb.csv never share one. The picture folder keeps csvBaseName.
std::string PackageCompanionStem(std::string_view path);

// Why a save path cannot take a data package, checked before any item is fetched.
enum class SavePathProblem {
  kNone,
  kRelative,           // depends on the current folder
  kNotCsv,             // the file name does not end with ".csv" (any case)
  kIsFolder,           // the path names an existing folder
  kNoFolder,           // its folder does not exist
  kFolderNotWritable,  // no file can be created in its folder
};
SavePathProblem CheckSavePath(std::string_view path);

// runDirectory (no trailing separator) + "/csv" + whole seconds since the epoch + ".csv".
std::string DefaultPackagePath(std::string_view runDirectory);

}  // namespace kestrune
