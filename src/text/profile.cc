/*
 * Reads and changes INI files as a list of lines. A lookup loads the whole file and stops at the
 * first match; a write loads it too, changes or inserts lines in memory and hands the complete
 * text to WriteFileBytes once. The single-value and single-section writers only build entries for
 * WriteProfileEntries, so the rules for refusing and rewriting a file sit there. Lines that are
 * not set, comments included, keep their text and order.
 */
#include "text/profile.h"

#include <vector>

#include "text/files.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

constexpr std::size_t kMaxValueBytes = 10239;

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A line feed at the very end starts no further line, so "a\r\n" gives one line and rewriting a
// file does not add blank lines to it.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// "[name]" -> name; false when the line is no section header.
bool SectionName(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  // What follows the bracket is ignored: "[SAVE] x" is the section SAVE.
  std::size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(std::string_view(t).substr(1, close - 1));
  return true;
}

// "key=value" -> key, value (both trimmed); false for a line without "=".
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
  // The first "=" divides, so a value may hold more of them: "url=h?a=1" gives h?a=1. A byte
  // search is enough, as 0x3D is no GBK trail byte.
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(std::string_view(line).substr(0, eq));
  value = Trim(std::string_view(line).substr(eq + 1));
  return true;
}

// Sets key in section of the file's lines: the key's line is replaced, or a new one goes after
// the section's last key, or the section is added at the end.
void SetValue(std::vector<std::string>& lines, std::string_view section, std::string_view key,
              std::string_view value) {
  std::string newLine = std::string(key) + "=" + std::string(value);
  bool inSection = false;
  std::size_t sectionEnd = std::string::npos;  // index after the section's last key line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name, k, v;
    if (SectionName(lines[i], name)) {
      // The next header ends the search, so with two sections of one name the first takes the new
      // key, which is also where FindProfileValue looks first.
      if (inSection) break;
      inSection = EqualsIgnoreCase(name, section);
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (KeyValue(lines[i], k, v)) {
      // Blank lines after the last key stay below a new one: with "[SAVE]", "type=4", "", "[X]"
      // the insertion index is 2.
      sectionEnd = i + 1;
      if (EqualsIgnoreCase(k, key)) {
        // Of duplicate keys only the first is replaced, the one a lookup returns.
        lines[i] = std::move(newLine);
        return;
      }
    }
  }
  if (sectionEnd != std::string::npos) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), std::move(newLine));
  } else {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(newLine));
  }
}

}  // namespace

bool FindProfileValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string& value) {
  std::string text;
  if (ReadRegularFile(file, kMaxProfileFileBytes, text) != ReadFileResult::kRead) return false;
  bool inSection = false;
  for (const std::string& line : SplitLines(text)) {
    std::string name, k, v;
    if (SectionName(line, name)) {
      inSection = EqualsIgnoreCase(name, section);
      continue;
    }
    if (inSection && KeyValue(line, k, v) && EqualsIgnoreCase(k, key)) {
      if (v.size() > kMaxValueBytes) v.resize(kMaxValueBytes);
      // Assigned on a match alone; ReadProfileValue relies on this to keep its default.
      value = std::move(v);
      return true;
    }
  }
  return false;
}

std::string ReadProfileValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view defaultValue) {
  std::string value(defaultValue);
  FindProfileValue(file, section, key, value);
  return value;
}

bool WriteProfileValue(std::string_view file, std::string_view section, std::string_view key,
                       std::string_view value) {
  return WriteProfileValues(file, section, {{std::string(key), std::string(value)}});
}

bool WriteProfileValues(std::string_view file, std::string_view section,
                        const std::vector<std::pair<std::string, std::string>>& keyValues) {
  std::vector<ProfileEntry> entries;
  entries.reserve(keyValues.size());
  for (const auto& [key, value] : keyValues) entries.push_back({std::string(section), key, value});
  return WriteProfileEntries(file, entries);
}

bool WriteProfileEntries(std::string_view file, const std::vector<ProfileEntry>& entries) {
  std::string text;
  // A file that is there but cannot be read is left alone rather than replaced by a stub.
  if (ReadRegularFile(file, kMaxProfileFileBytes, text) != ReadFileResult::kRead &&
      FileExists(file))
    return false;
  std::vector<std::string> lines = SplitLines(text);
  // Entries apply one after another to the same lines, so a later one for the same key wins, and a
  // section added for one entry is there for the next.
  for (const ProfileEntry& entry : entries) SetValue(lines, entry.section, entry.key, entry.value);
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    // The last line gets CR LF too, and a line that ended with a bare line feed is changed to it.
    out += "\r\n";
  }
  return WriteFileBytes(file, out);
}

}  // namespace kestrune
