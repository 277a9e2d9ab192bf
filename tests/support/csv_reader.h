// Strict CSV reading (RFC 4180 quoting) for checking data packages in tests. A quote may only
// open a field, a closing quote must end it, records end with CR LF; anything else is an error,
// so a package that a forgiving reader would still split can not pass unnoticed.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

// Splits text into records of fields. On malformed text: returns no records and, when error is
// given, says what and where.
inline std::vector<std::vector<std::string>> ReadCsv(const std::string& text,
                                                     std::string* error = nullptr) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  auto fail = [&](const char* what, std::size_t at) {
    if (error)
      *error = std::string(what) + " at byte " + std::to_string(at) + " of record " +
               std::to_string(records.size() + 1);
    return std::vector<std::vector<std::string>>{};
  };
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    // One field, starting at i.
    if (text[i] == '"') {
      const std::size_t open = i++;
      while (true) {
        if (i >= size) return fail("unterminated quoted field", open);
        if (text[i] == '"') {
          if (i + 1 < size && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      while (i < size && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') return fail("quote inside an unquoted field", i);
        field += text[i++];
      }
    }
    fields.push_back(std::move(field));
    field.clear();
    if (i < size && text[i] == ',') {
      ++i;
      if (i == size) return fail("text ends after a comma", i);
      continue;
    }
    if (i + 1 < size && text[i] == '\r' && text[i + 1] == '\n') {
      i += 2;
      records.push_back(std::move(fields));
      fields.clear();
      continue;
    }
    if (i >= size) return fail("last record does not end with CR LF", i);
    return fail(text[i] == '\r' || text[i] == '\n' ? "line end other than CR LF"
                                                   : "text after a closing quote",
                i);
  }
  return records;
}

}  // namespace kestrune
