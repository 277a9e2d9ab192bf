// Real-file faults for tests of writers: a copy of the process that meets a full disk, a
// folder it may not write, or death in the middle of a write, so the test can look at what is
// left; and the odd files (pipes, links, sparse files, devices) a reader must not be fooled by.
// Paths are native names.
//
// How each fault is made:
//   full disk       Linux: RLIMIT_FSIZE in the child (SIGXFSZ ignored, the write fails).
//                   Windows: the child's WriteFile, in every module loaded, is routed through
//                   a quota that fails writes past the limit with ERROR_DISK_FULL.
//   death in write  Linux: the same limit with SIGXFSZ left deadly. Windows: the quota ends the
//                   process inside WriteFile (TerminateProcess, exit code STATUS_DISK_FULL).
//   held in write   Linux: the same limit, and SIGXFSZ's handler makes the marker file and waits
//                   for good. Windows: the quota makes the marker file and waits for good inside
//                   WriteFile. Either way the test waits for the marker, then ends the process
//                   at that very moment of the write, however fast the machine is.
//   unwritable      Linux: a folder "nobody" may not write, the child drops root; or /proc/sys,
//                   which takes no new file even from root (MakeUnwritableFolder).
//                   Windows: a folder with a deny-write ACL (MakeUnwritableFolder); Wine
//                   enforces no ACLs and runs as root, so under Wine it is a sysfs folder
//                   (Z:\sys\kernel). Permission bits bind nobody there: ActAsNobody does nothing.
//   pipe            Linux: a FIFO in the folder. Windows: a named pipe (\\.\pipe\...).
//   device          Linux: /dev/zero and /dev/null. Windows: NUL.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace kestrune {

// A part of a test that runs in another process, given its arguments; true means success.
// Windows cannot copy a running process, so there the child is a fresh run of the test program
// that finds the routine by its name: routines are registered before the tests start
// (KESTRUNE_CHILD_ROUTINE in child_routine.h of the tests).
using ChildRoutine = bool (*)(const std::vector<std::string>& args);
inline std::map<std::string, ChildRoutine>& ChildRoutines() {
  static std::map<std::string, ChildRoutine> routines;
  return routines;
}
inline bool RegisterChildRoutine(const std::string& name, ChildRoutine routine) {
  return ChildRoutines().emplace(name, routine).second;
}

// What the child meets while its routine runs.
struct ChildFaults {
  std::uint64_t fileSizeLimit = 0;  // > 0: writes past this many bytes of a file fail ...
  bool killedAtLimit = false;       // ... or end the process inside that write
                                    // (ChildEnd::endedAtFileSizeLimit)
  std::string heldAtLimit;          // ... or, when a path: hold the process inside that write
                                    // for good once it has created this (empty) file
  bool asNobody = false;            // ActAsNobody
};

// Runs the routine in a child with the faults and waits for it: it exits with 0 when the
// routine returned true, 1 when false.
ChildEnd RunInChild(const ChildFaults& faults, const std::string& routine,
                    const std::vector<std::string>& args = {});
// The same without waiting. kNoProcess when it cannot be started (the reason goes to stderr).
ProcessId StartInChild(const ChildFaults& faults, const std::string& routine,
                       const std::vector<std::string>& args = {});
// In a test program started by the two above (Windows): runs the routine it was started for
// and ends the process; elsewhere it returns at once. Called once the routines are registered.
void RunChildRoutineIfAsked();

// The copy-of-this-process form for Linux: body runs after prepare in a fork. On Windows it
// makes no child and returns a ChildEnd that did not end.
ChildEnd RunInChild(const std::function<void()>& prepare, const std::function<bool()>& body);

// For prepare (and for ChildFaults): writes past bytes fail as on a full disk; with killed, the
// process ends in the middle of that write instead (ChildEnd::endedAtFileSizeLimit); with a
// held marker path, it makes that file and stays in that write until it is ended from outside.
void LimitFileSize(std::uint64_t bytes, bool killed = false, const std::string& heldMarker = "");
// A folder under parent that this process cannot create anything in (see above), or "" when
// none can be made; RemoveUnwritableFolder gives it back.
std::string MakeUnwritableFolder(const std::string& parent);
void RemoveUnwritableFolder(const std::string& folder);
// For prepare: folder permissions do not bind an administrator, so the copy gives the rights
// up before it writes (Linux; nothing on Windows).
void ActAsNobody();
// For prepare: from now on every question about a file's status (its size, its kind: stat,
// fstat and their kin) fails in this process, so a test can show that a step asks none. False
// when it cannot be made (Windows; a kernel without the means).
bool RefuseFileStatus();
// True when this Windows program runs under Wine, which lacks some of the system's means.
bool RunsUnderWine();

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
// A named pipe at path (Linux): opening it for reading waits for a writer.
bool MakePipe(const std::string& path);
// A named pipe under the name: in folder on Linux, in the pipe namespace on Windows, where this
// process keeps its server end open until it ends. Its path, or "" when it cannot be made.
std::string MakeNamedPipe(const std::string& folder, const std::string& name);
// A character device that reads without end where the system has one (/dev/zero; NUL on
// Windows), and one that swallows writes (/dev/null; NUL).
std::string EndlessDevice();
std::string NullDevice();
// A file of size bytes that uses no disk.
bool MakeSparseFile(const std::string& path, std::int64_t size);

}  // namespace kestrune
