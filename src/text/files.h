// The one place that touches the file system. Paths are GBK texts; on Linux they become UTF-8
// file names here and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Folder separator of this build's paths.
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kPathSeparatorText = "/";

// GBK path -> the native file name.
std::string NativePath(std::string_view gbkPath);
// Native file name -> GBK path text.
std::string PathFromNative(std::string_view nativePath);

// Creates one folder (its parent must exist). True when it exists afterwards.
bool CreateFolder(std::string_view gbkPath);
// Creates the folder and any missing parents.
bool CreateFolders(std::string_view gbkPath);
// Creates or replaces the file with the bytes. False when it cannot be written.
bool WriteFileBytes(std::string_view gbkPath, std::string_view bytes);
// Reads the whole file into out; false (out untouched) when it cannot be read.
bool ReadFileBytes(std::string_view gbkPath, std::string& out);
bool FileExists(std::string_view gbkPath);

}  // namespace kestrune
