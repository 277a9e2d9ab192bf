// INI ("profile") files: one value per call, section and key names compared ignoring ASCII
// letter case, values kept as GBK bytes. Lines end with CR LF when written.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// The value of section/key without leading and trailing blanks, at most 10,239 bytes;
// defaultValue when the file, the section or the key is missing.
std::string ReadProfileValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view defaultValue = "");

// Sets section/key to value, creating the file, the section or the key as needed (not the
// folder). False when the file cannot be written.
bool WriteProfileValue(std::string_view file, std::string_view section, std::string_view key,
                       std::string_view value);

}  // namespace kestrune
