// Files and folders, GBK paths throughout. The file system itself is reached through
// platform/files.h; this adds what is the same on every platform.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace kestrune {

// Creates the folder and any missing parents.
bool CreateFolders(std::string_view gbkPath);

// True when the name is one WriteFileBytes gives its temporary file: "." + a name + "." + eight
// lower-case hexadecimal digits + ".tmp".
bool IsWriteLeftoverName(std::string_view name);

// How long a temporary file must have been left unchanged before it counts as left behind. A
// write under way changes its file with every piece it writes, and none of ours pauses for
// minutes; age needs no lock, which a writer that fills the file by its name could not keep.
inline constexpr std::int64_t kWriteLeftoverMinimumAgeSeconds = std::int64_t{10} * 60;

// Removes what interrupted writes left in the folder (not below it): regular files with a
// temporary file's name (IsWriteLeftoverName) unchanged for at least minimumAgeSeconds.
// Nothing else is touched. The number of files removed.
int RemoveWriteLeftovers(std::string_view gbkFolder,
                         std::int64_t minimumAgeSeconds = kWriteLeftoverMinimumAgeSeconds);

}  // namespace kestrune
