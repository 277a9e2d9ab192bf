// What a data package holds row by row and what is wrong with it before it is imported: the
// facts the package viewer shows, and the problems it and the console's "check" name, with their
// texts made here for both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_package.h"

namespace kestrune {

// The marketplace takes titles of at most this many GBK bytes.
inline constexpr std::size_t kTitleLimitBytes = 60;

// The pictures of a row's picture list (main and property pictures), looked up in the package's
// picture folder. A picture is missing when its file is not there, is no regular file or is
// empty (a download that failed leaves an empty file), or when its name is not a picture name.
struct RowPictures {
  int total = 0;
  int missing = 0;
  std::string mainPicture;                // GBK path of the first main picture's file; "" if none
  std::vector<std::string> missingFiles;  // their file names (NAME.tbi)
};
RowPictures CheckRowPictures(const DataPackage& package, std::size_t row);

// A row's columns that the viewer shows (GBK texts as the package holds them).
struct RowFacts {
  std::string itemId;
  std::string title;
  std::string price;
  std::string quantity;
  std::size_t titleBytes = 0;  // the title's length in GBK bytes
  int skuCount = 0;
  bool whole = false;  // the row has its layout's number of columns
};
RowFacts FactsOf(const DataPackage& package, std::size_t row);

enum class PackageProblemKind {
  kNoRows,           // the package holds no item
  kNoPictureFolder,  // its picture folder is not there
  kColumns,          // a row has another number of columns than its layout
  kEmptyTitle,
  kLongTitle,    // above kTitleLimitBytes
  kBadPrice,     // not a price a package may carry
  kBadQuantity,  // not a whole number
  kNoMainPicture,
  kMissingPictures,
  kRepeatedId,  // the same item id as an earlier row
};

inline constexpr std::size_t kWholePackage = static_cast<std::size_t>(-1);

struct PackageProblem {
  PackageProblemKind kind = PackageProblemKind::kNoRows;
  std::size_t row = kWholePackage;  // 0-based row, or the whole package
};

// Every problem of the package, package-wide ones first, then row by row. pictures: one entry
// per row (CheckRowPictures), shorter when they are not known yet (then none are checked).
std::vector<PackageProblem> CheckDataPackage(const DataPackage& package,
                                             const std::vector<RowPictures>& pictures);

// The problem said on its own (GBK), e.g. "宝贝名称65字节，超过60字节".
std::string PackageProblemText(const DataPackage& package, const std::vector<RowPictures>& pictures,
                               const PackageProblem& problem);
// The same after where it is: "第3个宝贝（ID 123）：" for a row's problem.
std::string PackageProblemLine(const DataPackage& package, const std::vector<RowPictures>& pictures,
                               const PackageProblem& problem);

// Why an edit is refused, as the viewer says it (UTF-8); "" for kNone.
const char* PackageEditProblemText(PackageEditProblem problem);

// The layout's name as the user knows it: "4.X" or "5.X".
std::string_view LayoutName(PackageLayout layout);

}  // namespace kestrune
