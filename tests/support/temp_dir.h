// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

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

  // The folder itself, without a trailing "/".
  const std::string& Root() const { return path_; }
  // A path inside the folder (ASCII names; GBK names go through the file helpers).
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kestrune
