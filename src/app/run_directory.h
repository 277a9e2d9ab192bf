// The run directory: where options/options.ini and kestrune.ini live.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// homeOption made absolute when given ("--home DIR"); else the executable's folder when writable;
// else $XDG_DATA_HOME/kestrune (default ~/.local/share/kestrune), created when missing. The result
// is a GBK path without a trailing separator.
std::string ResolveRunDirectory(std::string_view homeOption, std::string_view executablePath);

// runDirectory + "/options/options.ini", joined with this build's separator.
std::string OptionsFilePath(std::string_view runDirectory);

}  // namespace kestrune
