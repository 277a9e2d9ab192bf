// Paths and local picture addresses in the form this build writes them. Tests spell the steps
// of a path with "/", the Linux form that build keeps byte for byte; on Windows each "/" becomes
// the backslash the program itself writes. "/" (0x2F) is never the second byte of a GBK
// character, so GBK names come through untouched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kestrune {

// "/data/a.csv" as this build's path: unchanged on Linux, "\data\a.csv" on Windows.
inline std::string NativeForm(std::string_view linuxForm) {
  std::string path(linuxForm);
  for (char& c : path)
    if (c == '/') c = kPathSeparator;
  return path;
}

// folder + separator + steps ("a/b.txt" is two steps).
inline std::string JoinPath(std::string_view folder, std::string_view steps) {
  return std::string(folder) + kPathSeparator + NativeForm(steps);
}

// How a description names a saved picture: "file://" + "/tmp/..." on Linux, "file:///" +
// "C:\..." on Windows.
inline std::string LocalAddress(std::string_view path) {
  return std::string(kLocalAddressPrefix) + std::string(path);
}

// The paths named by the local addresses in a text, in order; each runs to the next quote.
inline std::vector<std::string> LocalAddressPaths(std::string_view text) {
  std::vector<std::string> paths;
  for (std::size_t at = text.find(kLocalAddressPrefix); at != std::string_view::npos;
       at = text.find(kLocalAddressPrefix, at)) {
    at += kLocalAddressPrefix.size();
    const std::size_t end = text.find('"', at);
    paths.emplace_back(text.substr(at, end - at));
  }
  return paths;
}

}  // namespace kestrune
