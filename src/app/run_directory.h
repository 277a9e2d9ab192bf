// The run directory: where options/options.ini and kestrune.ini live.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Where the run directory came from, which decides where packages go by default.
enum class RunDirectoryKind {
  kChosen,         // --home DIR
  kProgramFolder,  // the program's own folder, writable
  kUserData,       // the user's data folder (hidden from the file dialogs)
};

// homeOption made absolute when given ("--home DIR"); else the executable's folder when writable;
// else $XDG_DATA_HOME/kestrune (default ~/.local/share/kestrune), created when missing. The result
// is a GBK path without a trailing separator; kind, when given, says which it is.
std::string ResolveRunDirectory(std::string_view homeOption, std::string_view executablePath,
                                RunDirectoryKind* kind = nullptr);

// The name one running copy of the desktop program claims for its run directory.
std::string InstanceName(std::string_view runDirectory);

// runDirectory + "/options/options.ini", joined with this build's separator.
std::string OptionsFilePath(std::string_view runDirectory);

}  // namespace kestrune
