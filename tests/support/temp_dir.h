// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "native_path.h"
#include "platform/temporary_folder.h"

namespace kestrune {

class TempDir {
 public:
  TempDir() : path_(MakeTemporaryFolder("kestrune-test-")) {}
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder itself, without a trailing separator.
  const std::string& Root() const { return path_; }
  // A path inside the folder, its steps written with "/" (ASCII names; GBK names go through the
  // file helpers).
  std::string Path(const std::string& steps) const { return JoinPath(path_, steps); }

 private:
  std::string path_;
};

}  // namespace kestrune
