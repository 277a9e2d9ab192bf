/*
 * Builds a path ending in six X's, which mkdtemp overwrites in place as it creates the folder with
 * mode 0700.
 */
#include <cstdlib>
#include <filesystem>

#include "platform/temporary_folder.h"

namespace kestrune {

std::string MakeTemporaryFolder(std::string_view namePrefix) {
  std::error_code ec;
  const std::string name = std::string(namePrefix) + "XXXXXX";
  std::string pattern = (std::filesystem::temp_directory_path(ec) / name).string();
  if (ec) pattern = "/tmp/" + name;
  if (char* made = mkdtemp(pattern.data())) return made;
  return "";
}

}  // namespace kestrune
