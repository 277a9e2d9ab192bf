// A run's journal, NAME.journal beside its package: what identifies the run (its list rows, the
// settings that shape its records, the format), then one entry per finished item in the order
// the items finished. Each entry is framed as
//
//   "K1 " + payload length + " " + CRC-32 of the payload (8 hex digits) + "\n" + payload
//
// so a kill at any instant leaves complete entries that all read back as written; a torn or
// corrupt entry and everything after it is not read, and cut away before the next append. A
// run that is stopped or killed resumes from its journal: the items in it are not fetched
// again, and the package is made from the journal at the end, in item-number order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ports.h"
#include "engine/run_settings.h"
#include "platform/append_file.h"

namespace kestrune {

inline constexpr int kJournalFormatVersion = 1;

// What a run's records are made from besides the answers: its work rows (after the removal of
// rows without an id and of repeated ids) and its settings. Two runs with equal identities
// write equal packages from equal answers.
struct JournalIdentity {
  std::vector<ItemRow> rows;
  RunSettings settings;
  std::string tmallHost;
};

// One finished item.
struct JournalItem {
  int itemNumber = 0;  // 1..N
  bool succeeded = false;
  std::string row;  // succeeded: the package row as the package holds it (quotes made)
  // The picture files written for it, relative to the package's folder (GBK).
  std::vector<std::string> pictures;
  int picturesFailed = 0;
};

// saveDirectory + csvBaseName + ".journal" of the package path.
std::string JournalPath(std::string_view savePath);

enum class JournalMatch {
  kNone,      // no journal, or one whose first entry never became whole
  kSameRun,   // a journal of this identity: the run can resume from it
  kOtherRun,  // a journal of another list, other settings or another format
};
JournalMatch ExamineJournal(std::string_view journalPath, const JournalIdentity& identity);

// One entry's bytes (frame and payload), and its payload read back; for tests and tools.
std::string JournalFrame(std::string_view payload);
std::string JournalItemPayload(const JournalItem& item);

class RunJournal {
 public:
  // Opens the journal at path for a run of identity. With resume and a journal of the same
  // identity, its complete entries are kept and given in finished (rows left out); otherwise
  // any journal there is replaced by a new one holding the identity alone. False when the file
  // cannot be opened or written, or (resume) it belongs to another run.
  bool Open(std::string_view path, const JournalIdentity& identity, bool resume,
            std::vector<JournalItem>& finished);
  // A journal without a file: every entry is held in memory.
  void OpenInMemory(int total);
  // Adds the item's entry (any thread). An entry that cannot be written is kept in memory so the
  // package still gets it; false then.
  bool Append(const JournalItem& item);
  // Calls put with every succeeded item's row in item-number order, reading them back one by
  // one; false when a row cannot be read or put says false.
  bool ForEachRow(const std::function<bool(std::string_view row)>& put) const;
  void Close();
  // Closes and deletes the file.
  bool Remove();
  const std::string& Path() const { return path_; }

 private:
  struct Entry {
    std::int64_t offset = -1;  // the payload's offset; -1: held in memory
    std::size_t size = 0;
    std::string kept;  // the row of an entry that could not be written
  };
  bool inMemory_ = false;
  mutable std::mutex mutex_;
  mutable AppendFile file_;
  std::string path_;
  std::vector<Entry> entries_;  // by item number - 1; size 0: no succeeded entry
};

}  // namespace kestrune
