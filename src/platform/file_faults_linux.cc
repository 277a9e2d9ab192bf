/*
 * Makes faults for tests out of kernel means: fork for the child, a file size limit for the full
 * disk, a seccomp filter for refused status calls. The children are forked first and take on their
 * faults afterwards, so the parent keeps its own limits, signal actions and user. A child reports
 * through its exit code, 0 for success and 1 for failure. The rest makes or inspects files and
 * folders with single system calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_faults.h"

namespace kestrune {

bool RefuseFileStatus() {
  const long calls[] = {
#ifdef __NR_stat
      __NR_stat,
#endif
#ifdef __NR_lstat
      __NR_lstat,
#endif
#ifdef __NR_fstat
      __NR_fstat,
#endif
#ifdef __NR_newfstatat
      __NR_newfstatat,
#endif
#ifdef __NR_fstatat64
      __NR_fstatat64,
#endif
#ifdef __NR_statx
      __NR_statx,
#endif
  };
  // Each of the calls answers EPERM; everything else goes on.
  std::vector<sock_filter> filter;
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const long call : calls) {
    // A match goes on to the next instruction, which returns EPERM; a mismatch skips it to the
    // next comparison. Five calls make 1 + 5 * 2 + 1 = 12 instructions.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{};
  program.len = static_cast<unsigned short>(filter.size());
  program.filter = filter.data();
  // An unprivileged process may install a filter only after no_new_privs is set, so the order
  // matters. Neither can be undone in this process.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

ChildEnd RunInChild(const std::function<void()>& prepare, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    prepare();
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(body() ? 0 : 1);
  }
  return WaitForChild(pid);
}

namespace {

// An unknown routine is a fault of the test: the child says so and fails.
bool RunRoutine(const std::string& routine, const std::vector<std::string>& args) {
  const auto found = ChildRoutines().find(routine);
  if (found == ChildRoutines().end()) {
    std::fprintf(stderr, "no child routine %s\n", routine.c_str());
    return false;
  }
  return found->second(args);
}

void MeetFaults(const ChildFaults& faults) {
  if (faults.fileSizeLimit > 0)
    LimitFileSize(faults.fileSizeLimit, faults.killedAtLimit, faults.heldAtLimit);
  if (faults.asNobody) ActAsNobody();
}

// The marker a write held at the size limit makes: set before the limit, read by the handler.
char heldMarker[4096];

// The interrupted write does not return while this runs, and only async-signal-safe calls are made
// here. pause returns after a handled signal, hence the loop.
void HoldInWrite(int) {
  const int fd = open(heldMarker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  for (;;) pause();
}

}  // namespace

ChildEnd RunInChild(const ChildFaults& faults, const std::string& routine,
                    const std::vector<std::string>& args) {
  return RunInChild([&] { MeetFaults(faults); }, [&] { return RunRoutine(routine, args); });
}

ProcessId StartInChild(const ChildFaults& faults, const std::string& routine,
                       const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    MeetFaults(faults);
    _exit(RunRoutine(routine, args) ? 0 : 1);
  }
  if (pid < 0) std::perror("fork");
  return pid < 0 ? kNoProcess : pid;
}

// A forked child runs its routine straight away.
void RunChildRoutineIfAsked() {}

bool RunsUnderWine() { return false; }

void LimitFileSize(std::uint64_t bytes, bool killed, const std::string& held) {
  // A held marker takes precedence over killed. The path needs room for its terminator, so at most
  // 4095 bytes; it is copied before the handler that reads it is installed.
  if (!held.empty() && held.size() < sizeof heldMarker) {
    std::memcpy(heldMarker, held.c_str(), held.size() + 1);
    struct sigaction action {};
    action.sa_handler = HoldInWrite;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
  } else {
    signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
  }
  // The default action of SIGXFSZ dumps core, which would leave a stray file behind.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  const rlimit limit{bytes, bytes};
  // With a limit of 100, two writes of 60 bytes store 60 and then 40, a short write; the next one
  // raises SIGXFSZ, and fails with EFBIG if the signal is ignored.
  setrlimit(RLIMIT_FSIZE, &limit);
}

// /proc takes no new files, even from root; /proc/sys lists the same names all the while.
std::string MakeUnwritableFolder(const std::string&) { return "/proc/sys"; }
void RemoveUnwritableFolder(const std::string&) {}

void ActAsNobody() {
  if (geteuid() != 0) return;
  // The group goes first, because after setuid the process may no longer change it. Exit code 3
  // stands apart from a routine's 0 and 1.
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
}

// A folder that cannot be opened gives an empty list, just as an empty one does.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

FileKind KindOf(const std::string& path) {
  struct stat st {};
  // Any lstat failure counts as missing, including a parent folder that may not be searched.
  if (lstat(path.c_str(), &st) != 0) return FileKind::kMissing;
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(st.st_mode)) return FileKind::kFolder;
  if (S_ISLNK(st.st_mode)) return FileKind::kLink;
  if (S_ISFIFO(st.st_mode)) return FileKind::kPipe;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::kDevice;
  return FileKind::kOther;
}

std::int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  // stat follows links, so a dangling link gives -1 here although KindOf reports kLink.
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool SetPermissions(const std::string& path, unsigned bits) {
  return chmod(path.c_str(), bits) == 0;
}

unsigned PermissionsOf(const std::string& path) {
  struct stat st {};
  // 0 means either a failed stat or a file with no bits set.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool MakeLink(const std::string& target, const std::string& path) {
  // The target is not checked, so a dangling link can be made.
  return symlink(target.c_str(), path.c_str()) == 0;
}

bool MakePipe(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

std::string MakeNamedPipe(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  return MakePipe(path) ? path : "";
}

std::string EndlessDevice() { return "/dev/zero"; }
std::string NullDevice() { return "/dev/null"; }

bool MakeSparseFile(const std::string& path, std::int64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Growing a file this way leaves a hole that reads as zeros. An existing file is not emptied
  // first, so its data up to size stays.
  const bool ok = ftruncate(fd, size) == 0;
  // close stands first so that the descriptor is released even when ftruncate failed.
  return close(fd) == 0 && ok;
}

}  // namespace kestrune
