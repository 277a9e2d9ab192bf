// The work list on the collect page: a report-style list with the columns "名称", "价格",
// "宝贝地址", "ID", several rows selectable, and the item-count label beside it. The rows are
// the only store of the list; each cell keeps its GBK bytes exactly as they were added.
#pragma once

#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/ports.h"

class QLabel;

namespace kestrune {

class GuiGate;

class ItemListView : public QTreeWidget {
  Q_OBJECT
 public:
  ItemListView(QWidget* parent, QLabel* countLabel);

  // Window thread only.
  int RowCount() const;
  std::string Cell(int row, ItemColumn column) const;
  void AppendRow(const ItemRow& row);
  bool RemoveRow(int row);
  void ClearRows();
  ItemRow Row(int row) const;
  std::vector<int> SelectedRows() const;  // ascending
  void UpdateItemCount();
  QLabel* CountLabel() const { return countLabel_; }

 private:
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
