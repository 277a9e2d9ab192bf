// INI ("profile") files: one value per call, section and key names compared ignoring ASCII
// letter case, values kept as GBK bytes. Lines end with CR LF when written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune {

// A profile file is read only when it is a regular file of at most this size; anything else (a
// FIFO, a device, a folder) reads as a missing file and is never written over, so reading a
// setting can neither block nor run on without end.
inline constexpr std::size_t kMaxProfileFileBytes = 4 << 20;

// The value of section/key without leading and trailing blanks, at most 10,239 bytes;
// defaultValue when the file, the section or the key is missing.
std::string ReadProfileValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view defaultValue = "");

// True, with the value as ReadProfileValue gives it, when the file has section/key, even with
// an empty value; false (value untouched) when the file, the section or the key is missing.
bool FindProfileValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string& value);

// Sets section/key to value, creating the file, the section or the key as needed (not the
// folder). The file is rewritten whole or not at all. False when it cannot be written, also when
// it is there but no regular file or cannot be read (it is then left alone).
[[nodiscard]] bool WriteProfileValue(std::string_view file, std::string_view section,
                                     std::string_view key, std::string_view value);
// Sets several keys of one section in a single rewrite of the file, in the given order.
[[nodiscard]] bool WriteProfileValues(
    std::string_view file, std::string_view section,
    const std::vector<std::pair<std::string, std::string>>& keyValues);

// One key of a section, for writing several sections at once.
struct ProfileEntry {
  std::string section;
  std::string key;
  std::string value;
};
// Sets every entry, in the given order, in a single rewrite of the file.
[[nodiscard]] bool WriteProfileEntries(std::string_view file,
                                       const std::vector<ProfileEntry>& entries);

}  // namespace kestrune
