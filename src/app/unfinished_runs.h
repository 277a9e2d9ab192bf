// The desktop program's memory of its unfinished runs: the save paths of runs that started with
// a journal, kept in unfinished-runs.txt in the run directory (GBK, one path a line), so a later
// start of the program can offer to go on with one. A path whose journal has gone since (the
// package was written, the run given up) is forgotten when the list is read.
#pragma once

#include <string>
#include <vector>

#include "engine/ports.h"

namespace kestrune {

std::string UnfinishedRunsPath(const std::string& runDirectory);
void RememberUnfinishedRun(const std::string& runDirectory, const std::string& savePath);
void ForgetUnfinishedRun(const std::string& runDirectory, const std::string& savePath);

struct UnfinishedRun {
  std::string savePath;       // GBK
  std::vector<ItemRow> rows;  // the list its run was started with
};
// The remembered runs whose journal is still there, the most recent first.
std::vector<UnfinishedRun> UnfinishedRuns(const std::string& runDirectory);

}  // namespace kestrune
