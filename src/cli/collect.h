// A whole collection from the console: settings and deployment from the run directory, the
// credential pool from the vendor server, one run over the given rows, the completion counts on
// stdout. Ctrl-C stops the run as the stop button does.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ports.h"

namespace kestrune {

struct CollectRequest {
  std::string runDirectory;   // holds kestrune.ini and options/options.ini
  std::vector<ItemRow> rows;  // the work list
  // The CSV to write; "" = the default data-package path in runDirectory. A relative path is
  // taken from the current folder.
  std::string savePath;
  bool useDefaultSavePath = true;  // false: an empty savePath is refused like an empty box
  std::FILE* logOut = stderr;      // log lines (UTF-8)
  std::FILE* resultOut = stdout;   // the three completion lines
};

struct CollectOutcome {
  // 0 CSV written, 1 failure or refused, 2 kestrune.ini invalid, 130 stopped by Ctrl-C
  int exitCode = 1;
  int total = 0, succeeded = 0, failed = 0;
  std::string csvPath;  // GBK
};

CollectOutcome CollectItems(const CollectRequest& request);

// Stops the collection under way as "停止" does; safe to call from a signal handler.
void RequestCollectStop();

}  // namespace kestrune
