// A locale whose decimal sign is a comma (German), for tests that a number of a package, a
// settings file or a request does not follow the process's locale: the desktop toolkit adopts
// the user's locale at start. On Linux the locale is built once per test program with
// localedef into a temporary folder that LOCPATH then names (the Debian package "locales"
// has its sources), so children started afterwards find it too.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "child_process.h"
#include "temp_dir.h"

namespace kestrune {

// The name to give LC_ALL or setlocale.
#ifdef _WIN32
inline constexpr char kCommaLocaleName[] = "German_Germany.1252";
#else
inline constexpr char kCommaLocaleName[] = "de_DE.UTF-8";
#endif

// Makes the locale available to this process and its children; false when it cannot be.
inline bool PrepareCommaLocale() {
#ifdef _WIN32
  return true;
#else
  static const bool ready = [] {
    static TempDir folder;
    const int built = ChildExitCode(StartChild(
        {"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", folder.Path(kCommaLocaleName)}));
    if (built != 0 && built != 1) return false;  // 1: built, with warnings
    setenv("LOCPATH", folder.Root().c_str(), 1);
    return true;
  }();
  return ready;
#endif
}

// Switches the whole process to the comma locale while it lives, as the desktop program runs;
// Active() tells whether the C library's decimal sign now is a comma.
class CommaLocale {
 public:
  CommaLocale() {
    const char* before = std::setlocale(LC_ALL, nullptr);
    before_ = before ? before : "C";
    if (PrepareCommaLocale() && std::setlocale(LC_ALL, kCommaLocaleName))
      active_ = std::localeconv()->decimal_point[0] == ',';
  }
  ~CommaLocale() { std::setlocale(LC_ALL, before_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool Active() const { return active_; }

 private:
  std::string before_;
  bool active_ = false;
};

}  // namespace kestrune
