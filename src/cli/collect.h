// A whole collection from the console: settings and deployment from the run directory, the
// credential pool from the vendor server, one run over the given rows, the completion counts on
// stdout, then the ids of the items that failed. Ctrl-C, SIGTERM and SIGHUP stop the run as the
// stop button does.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/ports.h"
#include "engine/run_controller.h"

namespace kestrune {

class CollectionRun;

struct CollectRequest {
  std::string runDirectory;   // holds kestrune.ini and options/options.ini
  std::vector<ItemRow> rows;  // the work list
  // The CSV to write; "" = the default data-package path in packageFolder. A relative path is
  // taken from the current folder.
  std::string savePath;
  std::string packageFolder;       // GBK, no trailing separator; "" = runDirectory
  bool useDefaultSavePath = true;  // false: an empty savePath is refused like an empty box
  // The list file the rows were read from (GBK; "" when none): the package may not replace it.
  std::string listPath;
  // A journal of another list or other settings beside the package is deleted and the list
  // collected anew (otherwise such a journal is refused, and one of the same run gone on from).
  bool restart = false;
  // A list of more than kMaxRunRows items is collected as consecutive packages NAME-1.csv,
  // NAME-2.csv ... of at most kMaxRunRows items each, each a run with its own journal; the
  // journals go once every package is written, so running the command again after a stop goes
  // on in the batch that was under way.
  bool batches = false;
  int batchRows = kMaxRunRows;  // items per batch (tests take fewer)
  // A run in batches refuses to start while an older run's higher-numbered packages NAME-k.csv
  // lie beside the packages it writes (they would pass for part of it); with replace they are
  // removed instead.
  bool replace = false;
  // The failed items of the last run of the package at savePath are collected again; the rows
  // come from the journal beside it (rows is ignored), its succeeded items without a request.
  // Without such a journal, a list last collected in batches at savePath has each of its
  // batches retried so, from the journals they kept, with one summary at the end.
  bool retryFailed = false;
  // An earlier package (its CSV, GBK; "" none) the items are compared with: only the new and
  // changed ones are written, with NAME.changes.txt and NAME.gone.txt beside the package.
  std::string since;
  // One batch of several: its number (1-based) and how many, for the progress line.
  int batchNumber = 0;
  int batchCount = 0;
  std::FILE* logOut = stderr;     // log lines (UTF-8)
  std::FILE* resultOut = stdout;  // the three completion lines
  // Called once the run has started, with its record (for watching it, e.g. from a test).
  std::function<void(const CollectionRun&)> onRunStarted;
  // Called with each line of the run's log as it is logged (GBK, as the engine gives it), on
  // the thread that logs it, before the console gets it (for a test that acts at a step).
  std::function<void(const std::string& line)> onLogLine;
};

// Exit codes of a collection.
inline constexpr int kCollectAllSucceeded = 0;  // package written, every item in it
// No package written (or the run refused, or the console output could not be written).
inline constexpr int kCollectNoPackage = 1;
// A wrong argument, a save path, list file or settings file refused before any request.
inline constexpr int kCollectBadSavePath = 2;
inline constexpr int kCollectSomeFailed = 3;  // package written, some items missing
inline constexpr int kCollectStopped = 130;   // stopped before the package was written

// What the console says when --out holds a character GBK has no form for, before the name.
inline constexpr char kOutWithoutGbkForm[] = "数据包文件名含有GBK无法表示的字符：";

struct CollectOutcome {
  int exitCode = kCollectNoPackage;
  bool packageWritten = false;
  int total = 0, succeeded = 0, failed = 0;
  int picturesFailed = 0;  // pictures given up on (RunSnapshot::picturesFailed)
  std::string csvPath;     // GBK
  // The failed items' rows, in item-number order, written beside the package (GBK path, "" when
  // nothing failed or no package was written) so "collect --list" on it tries them again.
  std::vector<ItemRow> failedRows;
  std::string failedListPath;
};

CollectOutcome CollectItems(const CollectRequest& request);

// Stops the collection under way as "停止" does; safe to call from a signal handler.
void RequestCollectStop();

}  // namespace kestrune
