// What interrupted writes left behind (".NAME.XXXXXXXX.tmp" beside a file, see WriteFileBytes),
// removed at start in the places the programs write, so kills do not pile them up. Only files
// of exactly that naming left unchanged for minutes are removed (RemoveWriteLeftovers).
#pragma once

#include <string_view>

namespace kestrune {

// The run directory and its options folder: at the start of either program.
void RemoveRunDirectoryLeftovers(std::string_view runDirectory);

// The package's folder and its picture folder: at the start of a run that writes csvPath.
void RemovePackageLeftovers(std::string_view csvPath);

}  // namespace kestrune
