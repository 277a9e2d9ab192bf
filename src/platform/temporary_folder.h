// Fresh private folders under the system's folder for temporary files.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Creates a new, empty folder named namePrefix plus a unique tail, readable only by the user,
// and returns its native path without a trailing separator; "" when none can be made.
std::string MakeTemporaryFolder(std::string_view namePrefix);

}  // namespace kestrune
