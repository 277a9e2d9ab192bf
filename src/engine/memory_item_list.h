// The work list as plain rows behind a mutex: the console program's list, and the tests'.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ports.h"

namespace kestrune {

class MemoryItemList : public ItemList {
 public:
  explicit MemoryItemList(std::vector<ItemRow> rows = {});
  int RowCount() override;
  std::string Cell(int row, ItemColumn column) override;
  void AppendRow(const ItemRow& row) override;
  int AppendNewRows(const std::vector<ItemRow>& rows) override;
  bool RemoveRow(int row) override;
  void UpdateItemCount() override;
  std::vector<ItemRow> Rows();
  int ItemCount();  // what the item-count label would show: the count last written

 private:
  std::mutex mutex_;
  std::vector<ItemRow> rows_;
  int itemCount_ = 0;
};

// The rows whose id is neither in listed nor in an earlier one of rows, in their order. A row
// without an id is never taken for another.
std::vector<ItemRow> RowsNotListed(std::unordered_set<std::string> listed,
                                   const std::vector<ItemRow>& rows);

}  // namespace kestrune
