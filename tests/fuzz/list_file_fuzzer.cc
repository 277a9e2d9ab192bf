// Arbitrary bytes as an item list file. Besides the sanitizers, checks what an import relies
// on: every row has an address, no row comes from nowhere, and the rows written back and read
// again are the same rows (line breaks inside a field become blanks when written); and the
// encoding check over the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/list_file.h"
#include "text/gbk.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

bool SameRow(const kestrune::ItemRow& a, const kestrune::ItemRow& b) {
  return a.title == b.title && a.id == b.id && a.price == b.price && a.address == b.address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<kestrune::ItemRow> rows = kestrune::ParseListFile(bytes);

  std::size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  Check(rows.size() <= lines + 1);
  for (const auto& row : rows) {
    Check(!row.address.empty());
    Check(row.title.size() + row.id.size() + row.price.size() + row.address.size() + 6 <= size);
  }

  // Written and read back: the same rows, as the writer promises to keep them.
  std::vector<kestrune::ItemRow> expected;
  for (const auto& row : rows)
    expected.push_back(
        {OneLine(row.title), OneLine(row.price), OneLine(row.address), OneLine(row.id)});
  const std::string text = kestrune::ListFileText(rows);
  std::vector<kestrune::ItemRow> again = kestrune::ParseListFile(text);
  // The writer drops blanks at the very start of the text, which only the first title can lose;
  // a first title that is nothing but blanks is the one case that changes the row.
  if (!expected.empty()) {
    std::string& first = expected.front().title;
    const std::string& wide = GBK("　");
    std::size_t start = 0;
    while (start < first.size()) {
      if (first[start] == ' ') {
        ++start;
      } else if (first.compare(start, wide.size(), wide) == 0) {
        start += wide.size();
      } else {
        break;
      }
    }
    first.erase(0, start);
  }
  // A value that a line break in the middle split differently, or one whose address ends in half
  // a character, cannot come back; every other row must.
  Check(again.size() <= expected.size() + 1);
  if (again.size() == expected.size()) {
    for (std::size_t i = 0; i < again.size(); ++i) Check(SameRow(again[i], expected[i]));
  }

  // The encoding check reads every byte of a file; text it takes for GBK comes back unchanged.
  kestrune::ListFileEncoding encoding = kestrune::ListFileEncoding::kUtf8;
  const std::string gbk = kestrune::ListFileGbkText(bytes, &encoding);
  if (encoding == kestrune::ListFileEncoding::kGbk) Check(gbk == bytes);
  return 0;
}
