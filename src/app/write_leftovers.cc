/*
 * Works out which folders a run directory or package path stands for and hands each to
 * RemoveWriteLeftovers, reporting no result.
 */
#include "app/write_leftovers.h"

#include <string>

#include "app/run_directory.h"
#include "engine/save_location.h"
#include "text/files.h"

namespace kestrune {

void RemoveRunDirectoryLeftovers(std::string_view runDirectory) {
  if (runDirectory.empty()) return;
  RemoveWriteLeftovers(runDirectory);
  // Splitting the options file's path yields its folder.
  const SaveLocation options = SplitSavePath(OptionsFilePath(runDirectory));
  RemoveWriteLeftovers(options.saveDirectory);
}

void RemovePackageLeftovers(std::string_view csvPath) {
  if (!IsAbsolutePath(csvPath)) return;  // refused by the run anyway
  const SaveLocation at = SplitSavePath(csvPath);
  if (at.saveDirectory.empty()) return;
  RemoveWriteLeftovers(at.saveDirectory);
  // Joined without a separator, so saveDirectory has to end in one.
  if (!at.csvBaseName.empty()) RemoveWriteLeftovers(at.saveDirectory + at.csvBaseName);
}

}  // namespace kestrune
