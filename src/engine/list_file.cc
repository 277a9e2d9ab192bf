#include "engine/list_file.h"

#include "engine/save_location.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

std::vector<std::string> SplitAtBars(std::string_view line) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] == '|' && pos + 1 < line.size() && line[pos + 1] == '|') {
      pieces.emplace_back(line.substr(start, pos - start));
      pos += 2;
      start = pos;
    } else {
      pos += GbkCharLength(line, pos);
    }
  }
  if (start < line.size()) pieces.emplace_back(line.substr(start));
  return pieces;
}

// A line break inside a field would split its row into two lines that both fail to import, so
// it is written as a blank.
std::string OnOneLine(const std::string& field) {
  std::string text = field;
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

std::string RowsText(const std::vector<ItemRow>& rows) {
  std::string text;
  for (const ItemRow& row : rows)
    text += OnOneLine(row.title) + "||" + OnOneLine(row.id) + "||" + OnOneLine(row.price) + "||" +
            OnOneLine(row.address) + "\r\n";
  return text;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) with at least one
// multi-byte character. Text in GBK only rarely passes: its lead bytes 0x81-0xFE would each need
// the right number of trailing bytes 0x80-0xBF.
bool IsMultiByteUtf8(std::string_view bytes) {
  bool multiByte = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if (!IsContinuation(static_cast<unsigned char>(bytes[i + k]))) return false;
    multiByte = true;
    i += length;
  }
  return multiByte;
}

}  // namespace

std::string ListFileGbkText(std::string_view bytes, ListFileEncoding* encoding) {
  const bool marked = bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark;
  const bool utf8 = marked || IsMultiByteUtf8(bytes);
  if (encoding) *encoding = utf8 ? ListFileEncoding::kUtf8 : ListFileEncoding::kGbk;
  if (!utf8) return std::string(bytes);
  if (marked) bytes.remove_prefix(kUtf8Mark.size());
  return Utf8ToGbk(bytes);
}

const std::string& Utf8ListFileMessage() { return GBK("  列表文件是UTF-8编码，已按UTF-8读取！"); }

std::vector<ItemRow> ParseListFile(std::string_view bytes) {
  std::vector<ItemRow> rows;
  std::size_t from = 0;
  while (from < bytes.size()) {
    std::size_t end = bytes.find('\n', from);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> pieces = SplitAtBars(line);
    // "t||i||p||||" also gives four pieces, the last one empty: a line without an address is
    // dropped like "t||i||p||", which is how such a row would be written back.
    if (pieces.size() == 4 && !pieces[3].empty())
      rows.push_back(
          {std::move(pieces[0]), std::move(pieces[2]), std::move(pieces[3]), std::move(pieces[1])});
    from = end + 1;
  }
  return rows;
}

std::string ListFileText(const std::vector<ItemRow>& rows) {
  std::string text = RowsText(rows);
  const std::string& wideBlank = GBK("　");
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
    } else if (text.compare(start, wideBlank.size(), wideBlank) == 0) {
      start += wideBlank.size();
    } else {
      break;
    }
  }
  return text.substr(start);
}

bool ReadListFile(std::string_view gbkPath, std::vector<ItemRow>& rows, ReadFileResult* problem,
                  ListFileEncoding* encoding) {
  std::string bytes;
  const ReadFileResult read = ReadRegularFile(gbkPath, kMaxListFileBytes, bytes);
  if (problem) *problem = read;
  if (read != ReadFileResult::kRead) return false;
  rows = ParseListFile(ListFileGbkText(bytes, encoding));
  return true;
}

const char* ListFileRefusal(ReadFileResult problem) {
  switch (problem) {
    case ReadFileResult::kRead:
      return "was read";
    case ReadFileResult::kNotRegular:
      return "is not a regular file";
    case ReadFileResult::kTooLarge:
      return "is larger than 64 MB";
    case ReadFileResult::kUnreadable:
      break;
  }
  return "cannot be read";
}

std::string FailedListPath(std::string_view csvPath) {
  return PackageCompanionStem(csvPath) + ".failed.txt";
}

bool UpdateFailedList(std::string_view csvPath, const std::vector<ItemRow>& failedRows) {
  const std::string path = FailedListPath(csvPath);
  if (failedRows.empty()) return RemoveFile(path);
  return WriteListFile(path, failedRows);
}

bool WriteListFile(std::string_view gbkPath, const std::vector<ItemRow>& rows) {
  return WriteFileBytes(gbkPath, ListFileText(rows));
}

bool AppendToListFile(std::string_view gbkPath, const std::vector<ItemRow>& rows) {
  std::string bytes;
  if (ReadRegularFile(gbkPath, kMaxListFileBytes, bytes) != ReadFileResult::kRead) {
    // A file that exists but cannot be read is left alone rather than replaced.
    if (FileExists(gbkPath)) return false;
    return WriteListFile(gbkPath, rows);
  }
  bytes = ListFileGbkText(bytes);
  if (bytes.empty()) return WriteListFile(gbkPath, rows);
  if (bytes.back() != '\n') bytes += "\r\n";
  bytes += RowsText(rows);
  return WriteFileBytes(gbkPath, bytes);
}

}  // namespace kestrune
