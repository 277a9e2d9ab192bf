// The work list on the collect page: a report-style list with the columns "名称", "价格",
// "宝贝地址", "ID", several rows selectable, and the item-count label beside it. The rows are
// the only store of the list; each cell keeps its GBK bytes exactly as they were added. They
// live in a plain table model, so a large selection goes in a few range removals rather than
// one view update per row.
#pragma once

#include <QAbstractTableModel>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "engine/ports.h"

class QLabel;

namespace kestrune {

class GuiGate;

class ItemListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const ItemRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  void Append(std::vector<ItemRow> rows);
  // rows: ascending, without repeats, all in range. Each run of neighbouring rows goes in one
  // removal, from the bottom up; a selection broken into very many runs is dropped in one reset.
  void Remove(const std::vector<int>& rows);
  void Clear();

 private:
  std::vector<ItemRow> rows_;
};

class ItemListView : public QTreeView {
  Q_OBJECT
 public:
  ItemListView(QWidget* parent, QLabel* countLabel);

  // Window thread only.
  int RowCount() const;
  std::string Cell(int row, ItemColumn column) const;
  void AppendRow(const ItemRow& row);
  void AppendRows(std::vector<ItemRow> rows);
  bool RemoveRow(int row);
  // Removes the given rows (any order, repeats and rows out of range ignored).
  void RemoveRows(std::vector<int> rows);
  void ClearRows();
  ItemRow Row(int row) const;
  std::vector<int> SelectedRows() const;  // ascending
  // The focused row when it is selected, else -1.
  int CurrentRow() const;
  void UpdateItemCount();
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
  bool RemoveRow(int row) override;
  void UpdateItemCount() override;

 private:
  std::shared_ptr<GuiGate> gate_;
  ItemListView* view_;
};

}  // namespace kestrune
