/*
 * Keeps item rows in memory for use from several threads: each method of the list holds the one
 * mutex for its whole body and hands out copies. A row index holds only until another thread
 * removes a row, so a caller going from RowCount to Cell may get empty text.
 */
#include "engine/memory_item_list.h"

namespace kestrune {

MemoryItemList::MemoryItemList(std::vector<ItemRow> rows)
    : rows_(std::move(rows)), itemCount_(static_cast<int>(rows_.size())) {}

int MemoryItemList::RowCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::string MemoryItemList::Cell(int row, ItemColumn column) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return "";
  const ItemRow& r = rows_[static_cast<std::size_t>(row)];
  switch (column) {
    case ItemColumn::kTitle:
      return r.title;
    case ItemColumn::kPrice:
      return r.price;
    case ItemColumn::kAddress:
      return r.address;
    case ItemColumn::kId:
      return r.id;
  }
  return "";
}

void MemoryItemList::AppendRow(const ItemRow& row) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_.push_back(row);
  itemCount_ = static_cast<int>(rows_.size());
}

// Returns how many rows were left out. With id 7 listed, adding ids 7, 8, 8 and an empty one
// appends 8 and the empty one and returns 2.
int MemoryItemList::AppendNewRows(const std::vector<ItemRow>& rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unordered_set<std::string> listed;
  for (const ItemRow& row : rows_) listed.insert(row.id);
  // RowsNotListed takes no lock, so it can run here while the non-recursive mutex is held.
  std::vector<ItemRow> added = RowsNotListed(std::move(listed), rows);
  rows_.insert(rows_.end(), added.begin(), added.end());
  itemCount_ = static_cast<int>(rows_.size());
  return static_cast<int>(rows.size() - added.size());
}

bool MemoryItemList::RemoveRow(int row) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  // Later rows move down by one, so several indexes must be removed from the highest down.
  rows_.erase(rows_.begin() + row);
  itemCount_ = static_cast<int>(rows_.size());
  return true;
}

void MemoryItemList::UpdateItemCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  itemCount_ = static_cast<int>(rows_.size());
}

std::vector<ItemRow> MemoryItemList::Rows() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

int MemoryItemList::ItemCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return itemCount_;
}

std::vector<ItemRow> RowsNotListed(std::unordered_set<std::string> listed,
                                   const std::vector<ItemRow>& rows) {
  std::vector<ItemRow> added;
  added.reserve(rows.size());
  for (const ItemRow& row : rows)
    if (row.id.empty() || listed.insert(row.id).second) added.push_back(row);
  return added;
}

}  // namespace kestrune
