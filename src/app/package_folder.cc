/*
 * Chooses the folder for packages, finds unused names in it, and finds and deletes packages left
 * over from larger batch runs. A package is more than its CSV: a journal, a failed list and a
 * picture folder take their names from it, and a name is free only when none of them exists. A
 * free name is only looked up, not reserved, so it can be taken before the caller writes to it.
 */
#include "app/package_folder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/list_file.h"
#include "engine/run_journal.h"
#include "engine/save_location.h"
#include "openplatform/time_helpers.h"
#include "text/files.h"
#include "text/numbers.h"

namespace kestrune {
namespace {

// The last character is kept, so a folder that is just the separator does not become empty.
std::string WithoutTrailingSeparator(std::string_view folder) {
  std::string dir(folder);
  while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
  return dir;
}

// Whether anything of a package at csv is there already.
bool PackageNameTaken(const std::string& csv) {
  const SaveLocation location = SplitSavePath(csv);
  return FileExists(csv) || FileExists(JournalPath(csv)) || FileExists(FailedListPath(csv)) ||
         IsFolder(location.saveDirectory + location.csvBaseName);
}

}  // namespace

std::string DefaultPackageFolder(std::string_view runDirectory, RunDirectoryKind kind,
                                 std::string_view documentsFolder) {
  std::string run = WithoutTrailingSeparator(runDirectory);
  if (kind != RunDirectoryKind::kUserData || documentsFolder.empty()) return run;
  std::string folder =
      WithoutTrailingSeparator(documentsFolder) + std::string(kPathSeparatorText) + "Kestrune";
  // Any failure of these three tests falls back to the run directory, so the caller gets a folder
  // name either way.
  if (CreateFolders(folder) && IsFolder(folder) && CanCreateFileIn(folder)) return folder;
  return run;
}

std::string FreshPackagePath(std::string_view folder) {
  const std::string dir = WithoutTrailingSeparator(folder) + std::string(kPathSeparatorText);
  long long seconds = 0;
  // If the time text does not parse, counting starts from 0 and the search still works.
  if (!ParseWholeNumber(UnixTimeText(true), 0, std::numeric_limits<long long>::max(), seconds))
    seconds = 0;
  // Each taken name moves on by one: with csv100.csv taken, csv101.csv is tried. After 100000
  // taken names the next one is returned unchecked.
  for (int tries = 0; tries < 100000; ++tries, ++seconds) {
    std::string csv = dir + "csv" + std::to_string(seconds) + ".csv";
    if (!PackageNameTaken(csv)) return csv;
  }
  return dir + "csv" + std::to_string(seconds) + ".csv";
}

std::vector<std::string> StaleBatchPackages(const std::string& savePath, int batches) {
  const SaveLocation location = SplitSavePath(savePath);
  if (savePath.size() < 4 || location.saveDirectory.empty()) return {};
  const std::string name = savePath.substr(location.saveDirectory.size());
  if (name.size() < 4) return {};
  // NAME-k.csv as BatchPackagePath makes it: the name without its last four characters, "-",
  // k without leading zeros, the same four characters.
  const std::string stem = name.substr(0, name.size() - 4) + "-";
  const std::string extension = name.substr(name.size() - 4);
  std::vector<std::pair<long long, std::string>> found;
  for (const FolderEntry& entry : ListFolder(location.saveDirectory)) {
    const std::string& n = entry.name;
    // For "out.csv" the stem is "out-", so "out-12.csv" leaves "12". The length test comes first,
    // so the stem and extension cannot overlap and something remains between them.
    if (!entry.regularFile || n.size() <= stem.size() + extension.size() ||
        n.compare(0, stem.size(), stem) != 0 ||
        n.compare(n.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    const std::string digits = n.substr(stem.size(), n.size() - stem.size() - extension.size());
    long long k = 0;
    // With batches 3, "out-3.csv" is passed over and "out-4.csv" is listed; "out-04.csv" is not a
    // name a batch gets.
    if (digits.empty() || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos ||
        !ParseWholeNumber(digits, 1, 1000000000, k) || k <= batches)
      continue;
    found.emplace_back(k, location.saveDirectory + n);
  }
  // Sorts by number first, so 2 comes before 10, which sorting by name would reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (auto& [k, path] : found) paths.push_back(std::move(path));
  return paths;
}

bool RemovePackages(const std::vector<std::string>& packages) {
  // RemoveFile stands left of the &&, so one failure does not stop the remaining files from being
  // tried. Picture folders are not touched.
  bool removed = true;
  for (const std::string& csv : packages)
    for (const std::string& file : {csv, FailedListPath(csv), JournalPath(csv)})
      removed = RemoveFile(file) && removed;
  return removed;
}

}  // namespace kestrune
