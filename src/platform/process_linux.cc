/*
 * Answers questions about the running process from /proc, the environment and the user-dirs file,
 * and sets its processor and heap. Paths stay in the system's own bytes while they are tested, cut
 * and joined; PathFromNative turns them into GBK only on return. The folder functions create
 * nothing.
 */
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/files.h"
#include "platform/gbk_codec.h"
#include "platform/process.h"

namespace kestrune {
namespace {

std::string ExecutableFolder(std::string_view executablePath) {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  std::string exe =
      n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(executablePath);
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/prog" the slash is at 0, and cutting there would leave an empty path instead of the
  // root.
  return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace

std::string WritableProgramFolder(std::string_view executablePath) {
  std::string exeDir = ExecutableFolder(executablePath);
  // An installed program lives in a folder the user cannot write: keep its files elsewhere.
  if (access(exeDir.c_str(), W_OK) == 0 && exeDir.rfind("/usr", 0) != 0)
    return PathFromNative(exeDir);
  return "";
}

std::vector<std::string> ProgramArguments(int argc, char** argv, std::vector<bool>* lost) {
  std::vector<std::string> args;
  if (lost) lost->clear();
  for (int i = 1; i < argc; ++i) {
    args.push_back(Utf8ToGbk(argv[i]));
    // Converting back shows a loss: a character without a GBK form returns as "?" and no longer
    // matches, while a "?" the user typed still does.
    if (lost) lost->push_back(GbkToUtf8(args.back()) != argv[i]);
  }
  return args;
}

std::string UserDataFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return PathFromNative(base + "/kestrune");
}

namespace {

// XDG_DOCUMENTS_DIR="$HOME/Documents" from the user-dirs file; "" when it has no such line.
std::string DocumentsFromUserDirs(const std::string& home) {
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    config = xdg;
  else
    config = home + "/.config";
  std::ifstream file(config + "/user-dirs.dirs");
  std::string found;
  std::string text;
  while (std::getline(file, text)) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    // The key is 19 characters long, so a line needs at least 20 for its last quote to be the
    // closing one and not the key's own. A 35-character line ending in $HOME/Documents" gives a
    // 15-character value.
    if (text.rfind(key, 0) != 0 || text.size() < key.size() + 1 || text.back() != '"') continue;
    std::string value = text.substr(key.size(), text.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0)
      value = home + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;
    // A later valid entry replaces an earlier one.
    found = value;
  }
  return found;
}

}  // namespace

std::string UserDocumentsFolder() {
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg == '/')
    return PathFromNative(xdg);
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return "";
  std::string documents = DocumentsFromUserDirs(home);
  // The user-dirs file names $HOME itself when the user wants no documents folder.
  if (documents.empty() || documents == home || documents == std::string(home) + "/")
    documents = std::string(home) + "/Documents";
  return PathFromNative(documents);
}

bool PinProcessToFirstProcessor() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  CPU_SET(0, &mask);
  bool ok = true;
  // Threads that exist already (the toolkit's own) each carry their own mask on Linux.
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
      // A thread that ends between the listing and this call also makes the result false.
      if (tid > 0 && sched_setaffinity(tid, sizeof(mask), &mask) != 0) ok = false;
    }
    closedir(tasks);
  }
  // Zero means the calling thread, which is pinned even when /proc/self/task cannot be opened.
  return sched_setaffinity(0, sizeof(mask), &mask) == 0 && ok;
}

void TrimMemory() {
#if defined(__GLIBC__)
  // Zero asks for no spare room at the top of the heap.
  malloc_trim(0);
#endif
}

}  // namespace kestrune
