// A run's journal, NAME.journal beside its package (NAME: the package's file name without its
// extension): what identifies the run (the settings that shape its records, the format, the
// list it was started with), then one entry per finished item, keyed by the item's id, in the
// order the items finished, and a note before each picture file a worker writes. Each entry is
// framed as
//
//   "K1 " + payload length + " " + CRC-32 of the payload (8 hex digits) + "\n" + payload
//
// so a kill at any instant leaves complete entries that all read back as written. A torn or
// damaged entry is passed over (the reader finds the next whole frame after it) and counted;
// nothing of the file is ever cut or overwritten, except when a run starts it anew. The file is
// opened without following a link and locked for the whole run, so a second run at the same
// package is refused; entries are checked again when the package is made from them.
//
// A run that is stopped or killed resumes from its journal: a list that shares items with it,
// in any order, under the same settings, takes the finished items as they are, and the package
// is made from the journal at the end, in the list's order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/failure_reason.h"
#include "engine/ports.h"
#include "engine/run_settings.h"
#include "platform/append_file.h"

namespace kestrune {

inline constexpr int kJournalFormatVersion = 2;

// What a run's records are made from besides the answers: its work rows (after the removal of
// rows without an id and of repeated ids) and its settings. Two runs with equal settings write
// equal records of an item from equal answers, whatever the order of their lists.
struct JournalIdentity {
  std::vector<ItemRow> rows;
  RunSettings settings;
  std::string tmallHost;
  // The earlier package the run compares with (its manifest's digest); "" for none.
  std::string since = {};
  // Its CSV's path (GBK), kept so a run that goes on compares with it again.
  std::string sincePath = {};
};

// One finished item.
struct JournalItem {
  std::string itemId;
  int itemNumber = 0;  // its number in the list of the run that reads it back (1..N)
  bool succeeded = false;
  std::string row;  // succeeded: the package row as the package holds it (quotes made)
  // The picture files written for it, relative to the package's folder (GBK).
  std::vector<std::string> pictures;
  int picturesFailed = 0;
  FailureReason failure;  // !succeeded: why
  // succeeded: what the package's manifest and the comparison keep of it (ComparedItemBytes).
  // An item that is unchanged since the earlier package has it without a row.
  std::string comparison;
};

// saveDirectory + the package's file name without its extension + ".journal".
std::string JournalPath(std::string_view savePath);

enum class JournalMatch {
  kNone,        // no journal (or an empty one, or one killed before its first entry was whole)
  kSameRun,     // same settings and some item of the list: the run can go on from it
  kOtherRun,    // a journal of other settings, of a list without any of these items, or damaged
  kNotJournal,  // something else is at the name (a file of another kind, a link, a folder)
};

struct JournalFinding {
  JournalMatch match = JournalMatch::kNone;
  int done = 0;  // kSameRun: items of the list the journal holds (their pictures all there)
  // The journal's run has written its package and kept the journal for a retry of its failed
  // items (match is then kNone: a run at the package starts anew over it).
  bool finished = false;
  int left = 0;  // kSameRun: items of the list still to be collected
};
// Looks at the journal at journalPath for a run of identity; changes nothing, takes no lock.
JournalFinding ExamineJournal(std::string_view journalPath, const JournalIdentity& identity);
// The rows the journal's run was started with, and (sincePath) the earlier package it compares
// with ("" for none); false when there is no readable journal.
bool JournalRows(std::string_view journalPath, std::vector<ItemRow>& rows,
                 std::string* sincePath = nullptr);

// Whether the journal at path is a finished run's, kept for a retry of its failed items.
bool JournalKeptForRetry(std::string_view path);
// Marks the journal at path done, as a run's end step marks its own when some item failed (a
// journal marked already is left as it is); false when another run holds it, it is no journal
// or the mark cannot be written.
bool MarkJournalFileDone(std::string_view path);

enum class JournalDiscard { kGone, kLocked, kNotJournal };
// Removes the journal at path (the run is given up or all is done), unless another run holds
// it or it is no journal; kGone also when there was none.
JournalDiscard DiscardJournalFile(std::string_view path);

// One entry's bytes (frame and payload), and an item's payload; for tests and tools.
std::string JournalFrame(std::string_view payload);
std::string JournalItemPayload(const JournalItem& item);

enum class JournalOpen {
  kOpened,
  kLocked,      // another run holds the journal (the same package is being collected)
  kOtherRun,    // resume, and it is another run's journal: left as it is
  kNotJournal,  // not a journal: left as it is, also when starting anew
  kUnusable,    // it cannot be opened or created (a folder, a pipe, a link, no permission)
};

class RunJournal {
 public:
  RunJournal() = default;
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // Takes the journal at path for a run of identity and holds its lock until Close or Remove;
  // nothing is written yet. With resume, a journal of the same run is read: Finished, Dropped
  // and StrayPictures say what it holds. Without, any journal there will be started anew.
  JournalOpen Acquire(std::string_view path, const JournalIdentity& identity, bool resume);
  // The finished items of identity's rows that Acquire found (pictures all present), in the
  // order their entries were written; entries of damaged frames dropped (counted).
  const std::vector<JournalItem>& Finished() const { return finished_; }
  int Dropped() const { return dropped_; }
  // Main and property picture files (relative to the package's folder) that the journal's
  // runs wrote for items no kept entry names: a killed item's, or one to be collected again.
  const std::vector<std::string>& StrayPictures() const { return strayPictures_; }
  // Before Acquire: the journal is taken for a retry of its failed items, also when its run
  // has finished (otherwise a finished run's journal is started anew). Finished then holds the
  // failed items too; the run collects them again, and their new entries replace the old.
  void ForRetry() { retry_ = true; }
  // The journal's run had finished (Acquire found its end mark, and nothing after it).
  bool Done() const { return done_; }
  // The package is written and the failed items kept for a retry: the end mark is appended and
  // pushed to the disk. False when it cannot be written (the journal is then an unfinished
  // run's).
  bool MarkDone();
  // Starts writing after Acquire: a new journal is cut and given its run entry, pushed to the
  // disk; a resumed one is left as it is. From here on the entries are pushed to the disk at
  // least once a second. False when it cannot be written.
  bool Begin();
  // The run did not start after Acquire: the lock is let go, and a file Acquire created is
  // removed again.
  void Abandon();
  // Acquire and Begin in one (tests and tools); kOpened only when both went well.
  JournalOpen Open(std::string_view path, const JournalIdentity& identity, bool resume);
  // A journal without a file: every entry is held in memory.
  void OpenInMemory();
  // Before Acquire: the entries are left to the system's cache, not pushed to the disk (for
  // measuring what the pushing costs).
  void LeaveToCache() { toDisk_ = false; }
  // The picture at relativePath is about to be written for the item (any thread).
  bool NotePicture(std::string_view itemId, std::string_view relativePath);
  // Adds the item's entry (any thread). An entry that cannot be written is kept in memory so the
  // package still gets it; false then.
  bool Append(const JournalItem& item);
  // Calls put with the row of each succeeded item of rows that has one, in rows' order, reading
  // each back and checking it again; false when one cannot be read or is damaged, or put says
  // false.
  bool ForEachRow(const std::vector<ItemRow>& rows,
                  const std::function<bool(std::string_view row)>& put) const;
  // The comparison bytes of the item's entry ("" for none).
  std::string ComparisonOf(const std::string& itemId) const;
  // Pushes every entry written so far to the disk.
  bool Sync();
  // Pushes the entries to the disk and closes (letting go of the lock).
  void Close();
  // Removes the file while it is still locked, then closes.
  bool Remove();
  const std::string& Path() const { return path_; }

 private:
  struct Entry {
    std::int64_t frame = -1;  // the frame's offset; -1: held in memory
    bool succeeded = false;
    std::string kept;  // the row of an entry that could not be written
    std::string comparison;
  };
  void StartSyncing();
  void StopSyncing();
  bool inMemory_ = false;
  bool retry_ = false;
  bool done_ = false;
  bool toDisk_ = true;
  bool fresh_ = true;     // Begin writes a new journal
  bool created_ = false;  // the file was empty when acquired
  std::string identityPayload_;
  mutable std::mutex mutex_;
  mutable AppendFile file_;
  std::string path_;
  std::unordered_map<std::string, Entry> entries_;  // by item id
  std::vector<JournalItem> finished_;
  std::vector<std::string> strayPictures_;
  int dropped_ = 0;
  // The pushing to the disk: a thread that syncs what was appended, once a second.
  bool dirty_ = false;  // under mutex_
  bool syncing_ = false;
  std::condition_variable syncWake_;
  std::thread syncer_;
};

}  // namespace kestrune
