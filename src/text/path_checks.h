// Questions about paths that are asked before work starts, so that a run refuses a place it
// could not write to instead of finding out at the end. Paths are GBK texts, as in files.h.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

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
