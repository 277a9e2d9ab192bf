#include "text/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "text/gbk.h"

namespace kestrune {

std::string NativePath(std::string_view gbkPath) { return GbkToUtf8(UpToNul(gbkPath)); }
std::string PathFromNative(std::string_view nativePath) { return Utf8ToGbk(nativePath); }

bool CreateFolder(std::string_view gbkPath) {
  std::string p = NativePath(gbkPath);
  if (p.empty()) return false;
  if (mkdir(p.c_str(), 0755) == 0) return true;
  struct stat st {};
  return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolders(std::string_view gbkPath) {
  std::string p(UpToNul(gbkPath));
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i] == kPathSeparator) CreateFolder(p.substr(0, i));
  }
  return CreateFolder(p);
}

bool WriteFileBytes(std::string_view gbkPath, std::string_view bytes) {
  std::string p = NativePath(gbkPath);
  if (p.empty()) return false;
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool ReadFileBytes(std::string_view gbkPath, std::string& out) {
  std::string p = NativePath(gbkPath);
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  std::string data;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) data.append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) out = std::move(data);
  return ok;
}

bool FileExists(std::string_view gbkPath) {
  struct stat st {};
  return stat(NativePath(gbkPath).c_str(), &st) == 0;
}

}  // namespace kestrune
