// How the engine and discovery reach the front end. Workers and crawlers never touch widgets:
// they call these small interfaces, which the desktop program runs on its window thread and
// the console program and the tests guard with a mutex. Every text is GBK.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kestrune {

// One row of the work list; every field is text.
struct ItemRow {
  std::string title;
  std::string price;
  std::string address;
  std::string id;

  bool operator==(const ItemRow&) const = default;
};

// Columns of the list, 0-based as the list view counts them.
enum class ItemColumn { kTitle = 0, kPrice = 1, kAddress = 2, kId = 3 };

// The operation log box: Append adds one finished line (date-time text, message, CR LF).
class OperationLog {
 public:
  virtual ~OperationLog() = default;
  virtual void Append(const std::string& line) = 0;
};

// The work list. Row indices are 0-based; a read past the end gives "".
class ItemList {
 public:
  virtual ~ItemList() = default;
  virtual int RowCount() = 0;
  virtual std::string Cell(int row, ItemColumn column) = 0;
  // Appends the whole row at once (never half-filled) and updates the item count.
  virtual void AppendRow(const ItemRow& row) = 0;
  // Appends, in one step against every other change of the list, the rows whose id the list
  // does not hold yet (nor an earlier one of rows), and updates the item count; returns how
  // many were left out as already listed. Discovery adds through this, so adding a shop twice
  // never lists an item twice.
  virtual int AppendNewRows(const std::vector<ItemRow>& rows) = 0;
  // Removes the row (later rows move up) and updates the item count; false when out of range.
  virtual bool RemoveRow(int row) = 0;
  // Writes the row count to the item-count label.
  virtual void UpdateItemCount() = 0;
};

class CollectionRun;

// How one item of a run stands, for the list's rows.
enum class ItemState { kWaiting, kCollecting, kSucceeded, kFailed };

// The run's buttons and the completion window.
class RunView {
 public:
  virtual ~RunView() = default;
  // The run about to start, before any other call and before its workers do: a view that
  // reports what the run left behind reads it there (weak: the run holds its view).
  virtual void BeginRun(const std::weak_ptr<const CollectionRun>& run) { (void)run; }
  // "生成数据包" enabled, "暂停" and "停止" disabled (or the reverse while running).
  virtual void SetRunning(bool running) = 0;
  // The pause button's caption: "暂停" or "继续" (GBK).
  virtual void SetPauseCaption(const std::string& caption) = 0;
  // The completion window with the item total, successes and failures; only once the CSV is
  // written.
  virtual void ShowCompletionWindow(int total, int succeeded, int failed) = 0;
  // The CSV could not be written to path; the run keeps its text for WritePackageAgain.
  virtual void ReportPackageWriteFailure(const std::string& path) = 0;
  // No item succeeded, so no package was written; olderKept: a file at path was left as it was.
  virtual void ReportNothingCollected(const std::string& path, bool olderKept) {
    (void)path;
    (void)olderKept;
  }
  // An item's work has ended: finished of total items now are (called by the worker that
  // counted it, before its "下载完成" line; two workers may report out of order). Not called once
  // the run is stopped.
  virtual void ShowProgress(int finished, int total) {
    (void)finished;
    (void)total;
  }
  // Item itemNumber (its id) is being collected, or has ended; kFailed with why (the short
  // reason and the text shown, GBK). Items a journal held already come once, before the
  // workers start. Not called once the run is stopped.
  virtual void ShowItemState(int itemNumber, const std::string& itemId, ItemState state,
                             const std::string& reason, const std::string& reasonText) {
    (void)itemNumber;
    (void)itemId;
    (void)state;
    (void)reason;
    (void)reasonText;
  }
};

}  // namespace kestrune
