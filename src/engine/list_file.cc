#include "engine/list_file.h"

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

}  // namespace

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

bool ReadListFile(std::string_view gbkPath, std::vector<ItemRow>& rows, ReadFileResult* problem) {
  std::string bytes;
  const ReadFileResult read = ReadRegularFile(gbkPath, kMaxListFileBytes, bytes);
  if (problem) *problem = read;
  if (read != ReadFileResult::kRead) return false;
  rows = ParseListFile(bytes);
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
  if (bytes.empty()) return WriteListFile(gbkPath, rows);
  if (bytes.back() != '\n') bytes += "\r\n";
  bytes += RowsText(rows);
  return WriteFileBytes(gbkPath, bytes);
}

}  // namespace kestrune
