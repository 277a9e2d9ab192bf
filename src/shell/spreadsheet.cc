#include "shell/spreadsheet.h"

#include <xlsxwriter.h>

#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {

namespace {

bool WriteWorkbook(const std::string& nativePath, const std::vector<ItemRow>& rows) {
  lxw_workbook* book = workbook_new(nativePath.c_str());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* text = workbook_add_format(book);
  bool ok = sheet && text;
  if (ok) format_set_num_format(text, "@");

  // The workbook's texts are UTF-8; the list's are GBK.
  auto put = [&](lxw_row_t row, lxw_col_t column, const std::string& utf8) {
    if (ok && worksheet_write_string(sheet, row, column, utf8.c_str(), text) != LXW_NO_ERROR)
      ok = false;
  };
  const char* headers[3] = {"宝贝名称", "宝贝价格", "宝贝地址"};
  for (lxw_col_t c = 0; c < 3; ++c) put(0, c, headers[c]);
  lxw_row_t r = 1;
  for (const ItemRow& row : rows) {
    put(r, 0, GbkToUtf8(UpToNul(row.title)));
    put(r, 1, GbkToUtf8(UpToNul(row.price)));
    put(r, 2, GbkToUtf8(UpToNul(row.address)));
    ++r;
  }
  // Closing writes the file and frees the workbook in every case.
  return workbook_close(book) == LXW_NO_ERROR && ok;
}

}  // namespace

bool WriteListWorkbook(std::string_view gbkPath, const std::vector<ItemRow>& rows) {
  // The library writes the file at the name it is given, so it gets the temporary one.
  return WriteFileVia(
      gbkPath, [&rows](const std::string& nativeTemp) { return WriteWorkbook(nativeTemp, rows); });
}

}  // namespace kestrune
