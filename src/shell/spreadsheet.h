// The item list as a workbook for the desktop's spreadsheet program: written directly in the
// xlsx format, so no spreadsheet program has to be driven to make it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ports.h"

namespace kestrune {

// The workbook's name in the run directory.
inline constexpr char kListWorkbookName[] = "temp.xlsx";

// Writes one sheet to the file (GBK path), whole or not at all, replacing a file that is there:
// row 1 the headers "宝贝名称", "宝贝价格", "宝贝地址", then one row per list row with its title,
// price and address (the id is left out). Every cell is written as text with the number format "@",
// so prices such as "12.50" and long ids keep their digits. False when the file cannot be written.
bool WriteListWorkbook(std::string_view gbkPath, const std::vector<ItemRow>& rows);

}  // namespace kestrune
