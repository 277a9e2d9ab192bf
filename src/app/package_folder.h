// Where data packages go and which packages are already there: the folder a package goes to by
// default, a fresh default name in a folder, and the packages an older batched run left that a
// new one would not replace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/run_directory.h"

namespace kestrune {

// The folder (GBK, no trailing separator) default package paths are proposed in: the run
// directory when it was chosen or is the program's folder. For kUserData (a hidden folder),
// documentsFolder + "Kestrune", created when missing, which the file dialogs and the listing
// tool's import show; runDirectory when there is no documents folder or that one cannot be made
// or written.
std::string DefaultPackageFolder(std::string_view runDirectory, RunDirectoryKind kind,
                                 std::string_view documentsFolder);

// folder + "csvSECONDS.csv", SECONDS the time now, counted on while a package of that name, its
// journal or its picture folder is there: a name no earlier run has used.
std::string FreshPackagePath(std::string_view folder);

// The packages NAME-k.csv beside savePath (NAME.csv) with k above batches, regular files only,
// in the order of k: what an older run in more batches left, which a run in batches batches
// would leave beside its own.
std::vector<std::string> StaleBatchPackages(const std::string& savePath, int batches);
// Removes each package with its failed list and its journal; the picture folder stays (no
// package names its pictures any more). False when one of them could not be removed.
bool RemovePackages(const std::vector<std::string>& packages);

}  // namespace kestrune
