// The work list on the collect page: a report-style list with the columns "名称", "价格",
// "宝贝地址", "ID", several rows selectable, and the item-count label beside it. The rows are
// the only store of the list; each cell keeps its GBK bytes exactly as they were added. They
// live in a plain table model, so a large selection goes in a few range removals rather than
// one view update per row. Each row also carries a key of its own and whether it is kept: in a
// package a run has written or in a list file (imported or exported), so that leaving the
// program can say what would be lost.
#pragma once

#include <QAbstractTableModel>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ports.h"

class QLabel;

namespace kestrune {

class GuiGate;

// A row as it stood in the list: where, what, and its key and kept mark, so that putting it back
// restores it exactly (undo).
struct ItemListEntry {
  int position = 0;
  ItemRow row;
  std::uint64_t key = 0;
  bool kept = false;
};

class ItemListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const ItemRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  void Append(std::vector<ItemRow> rows, bool kept = false);
  // The row's key, never given to another row of this model.
  std::uint64_t Key(int row) const { return marks_[static_cast<std::size_t>(row)].key; }
  // The rows with these keys (those still in the list), or every row, are kept from now on.
  void MarkKept(const std::vector<std::uint64_t>& keys);
  void MarkAllKept();
  int UnkeptCount() const;
  // rows: ascending, without repeats, all in range. Each run of neighbouring rows goes in one
  // removal, from the bottom up; a selection broken into very many runs is dropped in one reset.
  void Remove(const std::vector<int>& rows);
  void Clear();

  // Copies of the rows (ascending, in range), as entries.
  std::vector<ItemListEntry> Entries(const std::vector<int>& rows) const;
  // New entries for rows at firstPosition on, with keys of their own (not yet in the list).
  std::vector<ItemListEntry> NewEntries(std::vector<ItemRow> rows, int firstPosition, bool kept);
  // Removes the rows with these keys that are still in the list.
  void RemoveKeys(const std::vector<ItemListEntry>& entries);
  // Puts entries (ascending positions) back, each at its position or at the end when the list
  // has become shorter; neighbouring ones go in one insertion.
  void Insert(const std::vector<ItemListEntry>& entries);

  // The column "状态": how each item of the current (or last) run stands, by item id, so that
  // edits of the list during the run never move a state to another row. Rows whose id no run
  // has taken show nothing.
  static constexpr int kStateColumn = 4;
  // The run is about to start on these ids: each shows "等待"; fresh forgets every other state
  // (a new run), otherwise they stay (the next batch of the same list).
  void BeginRunStates(const std::vector<std::string>& ids, bool fresh);
  void SetItemState(const std::string& id, ItemState state, const std::string& reasonText);
  // After a stop: items under way are waiting again.
  void StopRunStates();
  // The run did not start: the states are as they were before BeginRunStates.
  void RestoreStatesBeforeRun();
  // The state shown for the row (kWaiting also for rows no run has taken: see HasState).
  bool HasState(int row) const;
  ItemState State(int row) const;
  QString StateText(int row) const;

 private:
  struct ItemStateEntry {
    ItemState state = ItemState::kWaiting;
    std::string reasonText;  // GBK
  };
  const ItemStateEntry* StateOf(int row) const;
  void StatesChanged();
  std::unordered_map<std::string, ItemStateEntry> states_;
  std::unordered_map<std::string, ItemStateEntry> statesBeforeRun_;
  struct Mark {
    std::uint64_t key;
    bool kept;
  };
  std::vector<ItemRow> rows_;
  std::vector<Mark> marks_;  // one per row
  std::uint64_t nextKey_ = 1;
};

class ItemListView : public QTreeView {
  Q_OBJECT
 public:
  ItemListView(QWidget* parent, QLabel* countLabel);

  // Window thread only.
  int RowCount() const;
  std::string Cell(int row, ItemColumn column) const;
  // Where appended rows come from. Rows found by discovery: while the view shows the end of the
  // list it follows them, and once the user has scrolled away from the end it stays where it
  // is. Rows read from a list file: kept (the file holds them), and the view stays.
  enum class RowSource { kFound, kListFile };
  void AppendRow(const ItemRow& row);
  void AppendRows(std::vector<ItemRow> rows, RowSource source = RowSource::kFound);
  // Found rows whose id the list does not hold yet; returns how many were already listed.
  int AppendNewRows(const std::vector<ItemRow>& rows);
  // The rows whose ids the list does not hold yet, each id once, in their order.
  std::vector<ItemRow> UnlistedRows(const std::vector<ItemRow>& rows) const;
  bool RemoveRow(int row);
  // Removes the given rows (any order, repeats and rows out of range ignored).
  void RemoveRows(std::vector<int> rows);
  void ClearRows();
  ItemRow Row(int row) const;
  std::vector<int> SelectedRows() const;  // ascending
  // The focused row when it is selected, else -1.
  int CurrentRow() const;
  void UpdateItemCount();
  std::vector<std::uint64_t> RowKeys() const;  // in row order
  QLabel* CountLabel() const { return countLabel_; }
  ItemListModel* Rows() const { return model_; }

 private:
  ItemListModel* model_;
  QLabel* countLabel_;
};

// The ItemList port on the view: calls from any thread run on the window's thread.
class GuiItemList : public ItemList {
 public:
  GuiItemList(std::shared_ptr<GuiGate> gate, ItemListView* view);
  int RowCount() override;
  std::string Cell(int row, ItemColumn column) override;
  void AppendRow(const ItemRow& row) override;
  int AppendNewRows(const std::vector<ItemRow>& rows) override;
  bool RemoveRow(int row) override;
  void UpdateItemCount() override;

 private:
  std::shared_ptr<GuiGate> gate_;
  ItemListView* view_;
};

}  // namespace kestrune
