// Real-file faults for tests of writers: a child process that meets a full disk, a folder it
// may not write, or death in the middle of a write, so the parent can look at what is left.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kestrune {

// Runs body in a forked child, after prepare, and returns the child's wait status: exit 0 when
// body returned true, 1 when false, or the signal that ended it.
inline int InChild(const std::function<void()>& prepare, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    prepare();
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Writes past bytes fail with EFBIG as on a full disk; with killed, the kernel ends the process
// with SIGXFSZ in the middle of that write instead.
inline void LimitFileSize(rlim_t bytes, bool killed = false) {
  signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Folder permissions do not bind root: the child gives it up ("nobody") before it writes.
inline void ActAsNobody() {
  if (geteuid() != 0) return;
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> FolderNames(const std::string& folder) {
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

}  // namespace kestrune
