#include <windows.h>

#include <atomic>
#include <string>

#include "platform/temporary_folder.h"
#include "platform/wide_text_windows.h"

namespace kestrune {

std::string MakeTemporaryFolder(std::string_view namePrefix) {
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) return "";
  const std::wstring folder(base, n);  // ends in a backslash
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned tag =
        GetTickCount() ^ (GetCurrentProcessId() << 16) ^ (counter.fetch_add(1) * 2654435761u);
    wchar_t tail[16];
    swprintf(tail, 16, L"%08x", tag);
    std::wstring path = folder + WideFrom(namePrefix, CP_UTF8) + tail;
    // The user's own temporary folder is private to the user; the new folder inherits that.
    if (CreateDirectoryW(path.c_str(), nullptr)) return BytesFrom(path, CP_UTF8);
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

}  // namespace kestrune
