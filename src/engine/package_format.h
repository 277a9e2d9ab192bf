// The data package's CSV: the 4.X and 5.X import layouts of the listing tool, row by row.
// Rows are built with the quote marker "|*|" for each double quote; WritePackageFile turns the
// markers into quotes and writes header + rows as GBK bytes with CR LF line ends. Each layout is
// one table of columns in package_format.cc (header names, value, quoting), from which both its
// header lines and its rows are made.
#pragma once

#include <string>
#include <string_view>

#include "engine/item_record.h"
#include "engine/run_settings.h"
#include "http/deploy_defaults.h"

namespace kestrune {

inline constexpr std::string_view kQuoteMarker = "|*|";

// One row of the layout, quoted columns inside quote markers,
// ending with CR LF. No value can break its row: a quote inside a quoted column is doubled (in
// the description only a quote that is not doubled yet), an unquoted value holding a comma, quote
// or line end is written quoted (line ends made blanks), and a value's own quote marker (or its
// "|*" at the end of a quoted column, which the closing marker would finish) is broken up with a
// full-width asterisk so the file never turns it into a quote.
std::string FormatPackageRow(const ItemRecord& record, std::string_view itemId,
                             PackageLayout layout, std::string_view tmallHost = kDefaultTmallHost);

// The header lines of a layout, each ending with CR LF.
std::string PackageHeader(PackageLayout layout);

// Rows with their markers made quotes, turned in place. Each row ends with CR LF, so rows turned
// one by one give the same text as rows turned together.
std::string PackageRowsText(std::string rows);

// The whole file's text: header + rows with their markers made quotes, turned in place.
std::string PackageFileText(std::string rows, PackageLayout layout);

// Replaces any file at path with PackageFileText (rows, layout). False when the file
// cannot be written.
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
