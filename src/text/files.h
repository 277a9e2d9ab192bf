// Files and folders, GBK paths throughout. The file system itself is reached through
// platform/files.h; this adds what is the same on every platform.
#pragma once

#include <string_view>

#include "platform/files.h"

namespace kestrune {

// Creates the folder and any missing parents.
bool CreateFolders(std::string_view gbkPath);

}  // namespace kestrune
