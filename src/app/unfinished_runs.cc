/*
 * Keeps a list of save paths in a text file, newest first, and matches it with the journals beside
 * those packages. Each operation reads the list afresh, edits it in memory and, where needed,
 * writes it back whole, so nothing is cached between calls.
 */
#include "app/unfinished_runs.h"

#include <algorithm>

#include "engine/run_journal.h"
#include "platform/files.h"

namespace kestrune {
namespace {

// Beyond this many, the paths remembered longest ago drop off the end.
constexpr std::size_t kMaxRemembered = 20;

// Any read result but kRead gives an empty list, the same as having no remembered runs.
std::vector<std::string> ReadPaths(const std::string& runDirectory) {
  std::string text;
  std::vector<std::string> paths;
  if (ReadRegularFile(UnfinishedRunsPath(runDirectory), 1 << 20, text) != ReadFileResult::kRead)
    return paths;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    // A last line without a newline still counts; from then passes the end of the text and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(std::move(line));
    from = end + 1;
  }
  return paths;
}

void WritePaths(const std::string& runDirectory, const std::vector<std::string>& paths) {
  // An empty list is stored as no file at all.
  if (paths.empty()) {
    RemoveFile(UnfinishedRunsPath(runDirectory));
    return;
  }
  std::string text;
  for (const std::string& path : paths) text += path + "\r\n";
  WriteFileBytes(UnfinishedRunsPath(runDirectory), text);
}

}  // namespace

std::string UnfinishedRunsPath(const std::string& runDirectory) {
  return runDirectory + std::string(kPathSeparatorText) + "unfinished-runs.txt";
}

void RememberUnfinishedRun(const std::string& runDirectory, const std::string& savePath) {
  std::vector<std::string> paths = ReadPaths(runDirectory);
  // Removing the path before inserting it keeps it unique and moves it to the front: A, B, C
  // becomes C, A, B when C is remembered again.
  paths.erase(std::remove(paths.begin(), paths.end(), savePath), paths.end());
  paths.insert(paths.begin(), savePath);
  if (paths.size() > kMaxRemembered) paths.resize(kMaxRemembered);
  WritePaths(runDirectory, paths);
}

void ForgetUnfinishedRun(const std::string& runDirectory, const std::string& savePath) {
  std::vector<std::string> paths = ReadPaths(runDirectory);
  const std::size_t before = paths.size();
  paths.erase(std::remove(paths.begin(), paths.end(), savePath), paths.end());
  if (paths.size() != before) WritePaths(runDirectory, paths);
}

std::vector<UnfinishedRun> UnfinishedRuns(const std::string& runDirectory) {
  const std::vector<std::string> paths = ReadPaths(runDirectory);
  std::vector<std::string> still;
  std::vector<UnfinishedRun> runs;
  for (const std::string& path : paths) {
    UnfinishedRun run;
    // A journal that cannot be read or holds no rows offers nothing to go on with, so its path is
    // left out of both lists.
    if (!JournalRows(JournalPath(path), run.rows) || run.rows.empty()) continue;
    run.savePath = path;
    still.push_back(path);
    runs.push_back(std::move(run));
  }
  // still is paths minus the dropped ones, so equal sizes mean nothing changed and the write is
  // spared.
  if (still.size() != paths.size()) WritePaths(runDirectory, still);
  return runs;
}

}  // namespace kestrune
