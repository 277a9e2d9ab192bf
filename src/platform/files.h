// The one place that touches the file system. Paths are GBK texts; each platform turns them
// into its own file names here and nowhere else (on Linux, UTF-8). Every file the program
// writes goes through WriteFileBytes or WriteFileVia, so it is whole or not there at all; only
// the pictures of a package, which its own whole-or-nothing write covers, go through
// WriteFileInPlace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Folder separator of this build's paths, and what goes before an absolute path to make it a
// local address ("file://" + "/home/..." here, "file:///" + "D:\\..." on Windows).
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kPathSeparatorText = "\\";
inline constexpr std::string_view kLocalAddressPrefix = "file:///";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kPathSeparatorText = "/";
inline constexpr std::string_view kLocalAddressPrefix = "file://";
#endif

// GBK path -> the native file name.
std::string NativePath(std::string_view gbkPath);
// Native file name -> GBK path text.
std::string PathFromNative(std::string_view nativePath);

// Creates one folder (its parent must exist). True when it exists afterwards.
bool CreateFolder(std::string_view gbkPath);

// How far a finished file is pushed before it takes the place of the old one.
enum class FileSync {
  kToDisk,     // flushed to the disk: whole even after a power cut (packages, settings, lists)
  kCacheOnly,  // left to the system's cache: whole after the program dies (many small files)
};

// Creates or replaces the file with the bytes, whole or not at all. The bytes go to a hidden
// temporary file in the same folder (".NAME.XXXXXXXX.tmp"), which is renamed over the path only
// when it is complete; a failed write removes it and leaves an older file untouched. A symbolic
// link keeps pointing at its file, which gets the bytes. False when it cannot be written.
bool WriteFileBytes(std::string_view gbkPath, std::string_view bytes,
                    FileSync sync = FileSync::kToDisk);
// The same for a writer that takes a file name (a library): write gets a name of an empty file
// that the C library's narrow file functions open, and says whether it wrote it completely. It is
// the temporary file's native name; on Windows its name in the system code page, or its short
// name, or one in the temporary folder whose file then takes its place.
bool WriteFileVia(std::string_view gbkPath,
                  const std::function<bool(const std::string& nativeTempPath)>& write);

// Writes the bytes straight into the file at the path, created or emptied first: no temporary
// file, no rename, nothing looked up before. Only for files that a whole-or-nothing step above
// covers (a package's pictures, named by the package written after them): a crash mid-write can
// leave a shorter file. A write that fails removes the file (a regular one) and gives false.
bool WriteFileInPlace(std::string_view gbkPath, std::string_view bytes);

// The same into a file made anew at the path: it is created exclusively, and only when the name
// is taken already (by a file that may be a hard link sharing its bytes with another package's
// picture, a symbolic link, a pipe) is that name removed and the file created again, so nothing
// that was at the name is ever written through. False when the name cannot be let go of (a
// folder) or the file cannot be written.
bool WriteNewFileInPlace(std::string_view gbkPath, std::string_view bytes);

// Gives the file at gbkTo the bytes of the regular file at gbkFrom, which is only read: a hard
// link where the file system allows one (the two names then share one file, which our programs
// never write again once it is there), else a copy written as WriteFileInPlace writes. Whatever
// was at gbkTo is replaced. False when from is no regular file, is empty (a download that failed),
// or nothing could be made.
bool LinkOrCopyFile(std::string_view gbkFrom, std::string_view gbkTo);

// Reads the whole file into out; false (out untouched) when it cannot be read.
bool ReadFileBytes(std::string_view gbkPath, std::string& out);
bool FileExists(std::string_view gbkPath);
// Removes the file (not a folder); true when it is gone, also when there was none.
bool RemoveFile(std::string_view gbkPath);

// One name in a folder, as ListFolder gives it.
struct FolderEntry {
  std::string name;                      // GBK, without the folder
  bool regularFile = false;              // a plain file: no folder, link, pipe or device
  std::int64_t secondsSinceWritten = 0;  // since its content last changed; 0 if in the future
};
// What the folder holds, without "." and ".."; a name without a GBK form is left out, so every
// name given leads back to its own file. Empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(std::string_view gbkFolder);

enum class ReadFileResult { kRead, kUnreadable, kNotRegular, kTooLarge };
// Reads a file that must be a regular one of at most maxBytes, into out (untouched unless
// kRead). A FIFO or a device is refused without being read, and never blocks.
ReadFileResult ReadRegularFile(std::string_view gbkPath, std::size_t maxBytes, std::string& out);

// Questions about paths that are asked before work starts, so that a run refuses a place it
// could not write to instead of finding out at the end.

// True when the path names its place without depending on the current folder.
bool IsAbsolutePath(std::string_view gbkPath);
// The path made absolute against the current folder and tidied ("." and ".." steps gone);
// the path unchanged when the current folder cannot be learnt.
std::string AbsolutePath(std::string_view gbkPath);
// True when the path names an existing folder.
bool IsFolder(std::string_view gbkPath);
// True when a new file can be created in the folder: a file is created there and removed
// again, which also catches read-only file systems and folders no one may write.
bool CanCreateFileIn(std::string_view gbkFolder);
// True when both paths lead to the same file, following links; a path that does not exist yet
// is compared by its resolved form.
bool SameFile(std::string_view gbkPathA, std::string_view gbkPathB);

}  // namespace kestrune
