// Real-file faults for tests of writers: a copy of the process that meets a full disk, a
// folder it may not write, or death in the middle of a write, so the test can look at what is
// left; and the odd files (pipes, links, sparse files) a reader must not be fooled by. Paths
// are native names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace kestrune {

// Runs body in a copy of this process, after prepare, and waits for it: it exits with 0 when
// body returned true, 1 when false.
ChildEnd RunInChild(const std::function<void()>& prepare, const std::function<bool()>& body);
// The same without waiting.
ProcessId StartInChild(const std::function<bool()>& body);

// For prepare: writes past bytes fail as on a full disk; with killed, the system ends the
// process in the middle of that write instead (ChildEnd::endedAtFileSizeLimit).
void LimitFileSize(std::uint64_t bytes, bool killed = false);
// For prepare: folder permissions do not bind an administrator, so the copy gives the rights
// up before it writes.
void ActAsNobody();

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderNames(const std::string& folder);

enum class FileKind { kMissing, kRegular, kFolder, kLink, kPipe, kDevice, kOther };
// What the name itself is; a link is not followed.
FileKind KindOf(const std::string& path);
// The size of the file the path leads to; -1 when there is none.
std::int64_t FileSizeOf(const std::string& path);
// Permission bits (rwx for owner, group, others) of the file the path leads to.
bool SetPermissions(const std::string& path, unsigned bits);
unsigned PermissionsOf(const std::string& path);
bool MakeLink(const std::string& target, const std::string& path);
// A named pipe: opening it for reading waits for a writer.
bool MakePipe(const std::string& path);
// A file of size bytes that uses no disk.
bool MakeSparseFile(const std::string& path, std::int64_t size);

}  // namespace kestrune
