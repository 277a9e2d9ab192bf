// The data package's CSV: the 4.X and 5.X import layouts of the listing tool, row by row.
// FormatPackageRow makes a row's final bytes (standard CSV quoting, CR LF at its end); the run's
// journal keeps them as they are and WritePackageFile writes header + rows as GBK bytes. Each
// layout is one table of columns in package_format.cc (header names, value, quoting), from which
// both its header lines and its rows are made.
#pragma once

#include <string>
#include <string_view>

#include "engine/item_record.h"
#include "engine/run_settings.h"
#include "http/deploy_defaults.h"

namespace kestrune {

// One row of the layout as the package holds it, ending with CR LF. Quoted columns are in double
// quotes with each quote of the value doubled (the description carries its quotes doubled
// already: only a quote that is not doubled yet gets its twin); an unquoted value holding a
// comma, quote or line end is written quoted the same way, its line ends made blanks. A strict
// CSV reader gives every value back byte for byte, but for a lead byte that no GBK trail byte
// follows (at a value's end or before a quote), which is written "?".
std::string FormatPackageRow(const ItemRecord& record, std::string_view itemId,
                             PackageLayout layout, std::string_view tmallHost = kDefaultTmallHost);

// The header lines of a layout, each ending with CR LF.
std::string PackageHeader(PackageLayout layout);

// How many columns a row of the layout has (46 or 48), and how many header lines it has.
std::size_t PackageColumnCount(PackageLayout layout);
std::size_t PackageHeaderLineCount(PackageLayout layout);
// The 0-based column of the layout that holds the record's field (the first one that does),
// or -1 when none does.
int PackageColumnOf(PackageLayout layout, std::string ItemRecord::*field);
// The 0-based column that holds the item id as a number (4.X "数字ID", 5.X "num_id").
int PackageItemIdColumn(PackageLayout layout);
// What a row holds between its commas for value in the column, written as FormatPackageRow
// writes that column; "" for a column the layout does not have.
std::string PackageFieldBytes(PackageLayout layout, std::size_t column, std::string_view value);

// Replaces any file at path with the layout's header followed by rows (rows of FormatPackageRow).
// False when the file cannot be written.
[[nodiscard]] bool WritePackageFile(std::string_view path, std::string rows, PackageLayout layout);

// The fourteen food_security element names in the order of the food-safety text.
inline constexpr std::string_view kFoodSecurityFields[14] = {"contact",
                                                             "design_code",
                                                             "factory",
                                                             "factory_site",
                                                             "food_additive",
                                                             "mix",
                                                             "period",
                                                             "plan_storage",
                                                             "prd_license_no",
                                                             "product_date_end",
                                                             "product_date_start",
                                                             "stock_date_end",
                                                             "stock_date_start",
                                                             "supplier"};

// "contact:" + v0 + ";design_code:" + v1 ... + ";supplier:" + v13 + ";", commas made "，".
std::string FoodSafetyText(const std::string (&values)[14]);

// "http://" + tmallHost + "/item.htm?id=" + itemId + "&".
std::string ItemLink(std::string_view itemId, std::string_view tmallHost);

}  // namespace kestrune
