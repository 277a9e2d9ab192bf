// A written data package read back, looked at, edited and written again, without any window:
// the desktop program's package viewer and the console's "check" both go through here. Reading
// keeps every row's bytes as the file holds them, so a row nobody edits is written back byte for
// byte; an edit replaces only the bytes of its one field, written as a run writes that column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run_settings.h"

namespace kestrune {

struct PackageRow {
  std::string bytes;                // as the file holds it, its CR LF included
  std::vector<std::string> values;  // its fields as a strict CSV reader gives them
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // each field's bytes: begin, end
};

struct DataPackage {
  std::string path;  // GBK, absolute
  PackageLayout layout = PackageLayout::k5X;
  std::string header;  // the header lines' bytes as read
  std::vector<PackageRow> rows;
  std::string pictureFolder;  // GBK, no trailing separator: the package's name before its dot
};

enum class PackageReadStatus {
  kRead,
  kCannotRead,  // missing, no permission, not a regular file or too large
  kNotPackage,  // not CSV as a package is written, or no header of either layout
};

struct PackageReadResult {
  PackageReadStatus status = PackageReadStatus::kRead;
  std::string why;  // GBK, for anything but kRead: what is wrong, and where
};

// Packages larger than this are not read (1000 items with long descriptions stay far below).
inline constexpr std::size_t kMaxPackageBytes = std::size_t{512} << 20;

// Reads the package at path (GBK) into out (untouched unless kRead). A row may have another
// number of fields than its layout's columns; CheckDataPackage names it.
PackageReadResult ReadDataPackage(std::string_view path, DataPackage& out);

// The row's value in the column, "" when the row is shorter.
std::string_view RowValue(const PackageRow& row, int column);

// What an edit may change.
enum class PackageEditField { kTitle, kPrice, kQuantity };

enum class PackageEditProblem {
  kNone,
  kRowNotWhole,       // the row has not its layout's columns: which one is which is unknown
  kEmptyTitle,        // the title is empty
  kTitleControl,      // the title holds a line end, a tab or another control character
  kBadPrice,          // not a price a package may carry (IsPackagePrice)
  kBadQuantity,       // not what the stock box takes (IsStockNumberText)
  kQuantityFromSkus,  // the item has SKUs: its quantity is the sum of theirs
};

// Whether value (GBK) may become the field of row; the same check for every front end.
PackageEditProblem CheckPackageEdit(const DataPackage& package, std::size_t row,
                                    PackageEditField field, std::string_view value);

// Puts value into the field of row: only that field's bytes change, written as a run writes the
// column. False (nothing changed) when CheckPackageEdit refuses it.
bool ApplyPackageEdit(DataPackage& package, std::size_t row, PackageEditField field,
                      std::string_view value);

// The package's bytes: its header and rows as they stand.
std::string PackageBytes(const DataPackage& package);

// Writes the package whole at its path (temporary file and rename). False when it cannot.
[[nodiscard]] bool WriteDataPackage(const DataPackage& package);

// The column of a field in the package's layout.
int PackageEditColumn(PackageLayout layout, PackageEditField field);

}  // namespace kestrune
