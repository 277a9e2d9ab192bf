/*
 * Turns the text of a 4.X or 5.X CSV package into rows that can be edited one field at a time and
 * written back. Reading keeps, beside the decoded values, the raw bytes of the header and of each
 * row, so rows nobody edits are written back byte for byte. An edit is checked first, then spliced
 * into its row's raw bytes, and the row is parsed again by the same strict reader that loaded it.
 * Writing joins header and rows and puts them at the path the package was read from.
 */
#include "app/data_package.h"

#include "app/settings_file.h"
#include "engine/item_record.h"
#include "engine/package_format.h"
#include "engine/record_assembly.h"
#include "engine/save_location.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// One record of strict CSV (RFC 4180 quoting, CR LF at its end) starting at text[at]: its fields
// and their spans; at moves past the record. False, with why, on anything else. A GBK trail
// byte is never a quote, comma, CR or LF, so the walk can go byte by byte.
bool ReadRecord(std::string_view text, std::size_t& at, std::vector<std::string>& values,
                std::vector<std::pair<std::size_t, std::size_t>>& spans, std::string& why) {
  // On failure at stays at the record's start, while values and spans may hold the fields read so
  // far.
  values.clear();
  spans.clear();
  std::size_t i = at;
  const std::size_t size = text.size();
  while (true) {
    const std::size_t begin = i;
    std::string value;
    if (i < size && text[i] == '"') {
      ++i;
      while (true) {
        if (i >= size) {
          why = GBK("引号没有结束");
          return false;
        }
        if (text[i] == '"') {
          // Two quotes in a row stand for one quote in the value; a single one closes the field.
          if (i + 1 < size && text[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        // Commas and line breaks inside quotes are data, so one record may run over several text
        // lines.
        value += text[i++];
      }
    } else {
      while (i < size && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') {
          why = GBK("没有引号的字段中有引号");
          return false;
        }
        value += text[i++];
      }
    }
    values.push_back(std::move(value));
    // Spans count from the record's first byte, not the text's, and take in the enclosing quotes.
    // For a,"b""c" and CR LF the values are a and b"c, the spans 0-1 and 2-8, and at moves on by
    // 10.
    spans.emplace_back(begin - at, i - at);
    // A comma always opens another field, so a record ending in a comma has an empty last field.
    if (i < size && text[i] == ',') {
      ++i;
      continue;
    }
    if (i + 1 < size && text[i] == '\r' && text[i + 1] == '\n') {
      at = i + 2;
      return true;
    }
    why =
        i >= size ? GBK("最后一行没有以回车换行结束") : GBK("字段后有多余的字符或换行不是回车换行");
    return false;
  }
}

std::string LineText(std::size_t line) { return GBK("第") + std::to_string(line) + GBK("行："); }

// The layout whose header the text starts with, and the header's length; false for neither.
bool ReadHeader(std::string_view text, PackageLayout& layout, std::size_t& length,
                std::string& why) {
  std::vector<std::string> values;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t at = 0;
  if (!ReadRecord(text, at, values, spans, why)) {
    why = LineText(1) + why;
    return false;
  }
  // Column count and first value must both match. The 5.X header is three records of equal width,
  // the 4.X header just one; layout and length are set only once the whole header has passed.
  if (values.size() == PackageColumnCount(PackageLayout::k5X) && values[0] == "version 1.00") {
    for (int line = 2; line <= 3; ++line) {
      if (!ReadRecord(text, at, values, spans, why)) {
        why = LineText(static_cast<std::size_t>(line)) + why;
        return false;
      }
      if (values.size() != PackageColumnCount(PackageLayout::k5X)) {
        why = GBK("5.X数据包的表头应有48列");
        return false;
      }
    }
    layout = PackageLayout::k5X;
  } else if (values.size() == PackageColumnCount(PackageLayout::k4X) &&
             values[0] == GBK("宝贝名称")) {
    layout = PackageLayout::k4X;
  } else {
    why = GBK("不是淘宝助理4.X或5.X数据包的表头");
    return false;
  }
  length = at;
  return true;
}

// The cast matters: where char is signed, a GBK byte such as 0xB1 would be -79 and count as below
// 0x20.
bool HasControl(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

// out is assigned only after every record has parsed, so a failed read leaves the caller's package
// as it was. A row with the wrong number of columns is still accepted here; CheckPackageEdit
// refuses to edit it.
PackageReadResult ReadDataPackage(std::string_view path, DataPackage& out) {
  const std::string absolute = AbsolutePath(path);
  std::string text;
  switch (ReadRegularFile(absolute, kMaxPackageBytes, text)) {
    case ReadFileResult::kRead:
      break;
    case ReadFileResult::kUnreadable:
      return {PackageReadStatus::kCannotRead, GBK("文件不存在或不能读取")};
    case ReadFileResult::kNotRegular:
      return {PackageReadStatus::kCannotRead, GBK("不是普通文件")};
    case ReadFileResult::kTooLarge:
      return {PackageReadStatus::kCannotRead, GBK("文件超过512MB")};
  }
  DataPackage package;
  package.path = absolute;
  std::size_t at = 0;
  std::string why;
  if (!ReadHeader(text, package.layout, at, why)) return {PackageReadStatus::kNotPackage, why};
  package.header = text.substr(0, at);
  // Counts records, header included, so a row with line breaks inside quotes advances it by one.
  std::size_t line = PackageHeaderLineCount(package.layout);
  while (at < text.size()) {
    ++line;
    PackageRow row;
    const std::size_t begin = at;
    if (!ReadRecord(text, at, row.values, row.spans, why))
      return {PackageReadStatus::kNotPackage, LineText(line) + why};
    row.bytes = text.substr(begin, at - begin);
    package.rows.push_back(std::move(row));
  }
  const SaveLocation location = SplitSavePath(absolute);
  package.pictureFolder = location.saveDirectory + location.csvBaseName;
  out = std::move(package);
  return {};
}

// The view points into the row's own values, so it must not be kept across an edit of that row. A
// column outside the row gives an empty view, which lets short rows be read.
std::string_view RowValue(const PackageRow& row, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= row.values.size()) return {};
  return row.values[static_cast<std::size_t>(column)];
}

int PackageEditColumn(PackageLayout layout, PackageEditField field) {
  switch (field) {
    case PackageEditField::kTitle:
      return PackageColumnOf(layout, &ItemRecord::title);
    case PackageEditField::kPrice:
      return PackageColumnOf(layout, &ItemRecord::price);
    case PackageEditField::kQuantity:
      break;
  }
  return PackageColumnOf(layout, &ItemRecord::num);
}

// The width check comes first because ApplyPackageEdit indexes the row's spans by column without a
// check of its own.
PackageEditProblem CheckPackageEdit(const DataPackage& package, std::size_t row,
                                    PackageEditField field, std::string_view value) {
  if (row >= package.rows.size() ||
      package.rows[row].values.size() != PackageColumnCount(package.layout))
    return PackageEditProblem::kRowNotWhole;
  switch (field) {
    case PackageEditField::kTitle:
      if (value.empty()) return PackageEditProblem::kEmptyTitle;
      if (HasControl(value)) return PackageEditProblem::kTitleControl;
      break;
    case PackageEditField::kPrice:
      if (!IsPackagePrice(value)) return PackageEditProblem::kBadPrice;
      break;
    case PackageEditField::kQuantity: {
      if (!IsStockNumberText(value)) return PackageEditProblem::kBadQuantity;
      // An item without SKUs has the SKU list ";".
      const std::string_view skus =
          RowValue(package.rows[row], PackageColumnOf(package.layout, &ItemRecord::skus));
      // Either an empty SKU list or ";" lets the quantity be edited; any other content refuses it.
      if (!skus.empty() && skus != ";") return PackageEditProblem::kQuantityFromSkus;
      break;
    }
  }
  return PackageEditProblem::kNone;
}

// Returns false with the package untouched, whether the check or the re-read refuses the value.
bool ApplyPackageEdit(DataPackage& package, std::size_t row, PackageEditField field,
                      std::string_view value) {
  if (CheckPackageEdit(package, row, field, value) != PackageEditProblem::kNone) return false;
  PackageRow& r = package.rows[row];
  const auto column = static_cast<std::size_t>(PackageEditColumn(package.layout, field));
  const auto [begin, end] = r.spans[column];
  // Only the field's own span is replaced; the other fields keep their exact bytes and quoting.
  // The row is then parsed anew because a longer or shorter field shifts every later span: 3 bytes
  // more moves them all by 3.
  std::string bytes = r.bytes.substr(0, begin) + PackageFieldBytes(package.layout, column, value) +
                      r.bytes.substr(end);
  PackageRow edited;
  std::size_t at = 0;
  std::string why;
  // A value that would not read back as it is (which a whole GBK text never is) is refused.
  if (!ReadRecord(bytes, at, edited.values, edited.spans, why) || at != bytes.size() ||
      edited.values.size() != r.values.size() || edited.values[column] != value)
    return false;
  edited.bytes = std::move(bytes);
  r = std::move(edited);
  return true;
}

// The rows need no separators, since each one's bytes already end in CR LF.
std::string PackageBytes(const DataPackage& package) {
  std::size_t size = package.header.size();
  for (const PackageRow& row : package.rows) size += row.bytes.size();
  std::string bytes;
  bytes.reserve(size);
  bytes += package.header;
  for (const PackageRow& row : package.rows) bytes += row.bytes;
  return bytes;
}

bool WriteDataPackage(const DataPackage& package) {
  return WriteFileBytes(package.path, PackageBytes(package));
}

}  // namespace kestrune
