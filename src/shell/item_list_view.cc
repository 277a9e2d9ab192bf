#include "shell/item_list_view.h"

#include <QHeaderView>
#include <QLabel>
#include <algorithm>

#include "shell/gui_gate.h"
#include "shell/qt_text.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

constexpr int kColumns = 4;
constexpr int kGbkRole = Qt::UserRole + 1;

}  // namespace

ItemListView::ItemListView(QWidget* parent, QLabel* countLabel)
    : QTreeWidget(parent), countLabel_(countLabel) {
  setObjectName(QStringLiteral("itemList"));
  setColumnCount(kColumns);
  setHeaderLabels({QStringLiteral("名称"), QStringLiteral("价格"), QStringLiteral("宝贝地址"),
                   QStringLiteral("ID")});
  const int widths[kColumns] = {500, 100, 50, 100};
  for (int c = 0; c < kColumns; ++c) setColumnWidth(c, widths[c]);
  header()->setStretchLastSection(false);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

int ItemListView::RowCount() const { return topLevelItemCount(); }

std::string ItemListView::Cell(int row, ItemColumn column) const {
  if (row < 0 || row >= topLevelItemCount()) return "";
  const QTreeWidgetItem* item = topLevelItem(row);
  const QByteArray bytes = item->data(static_cast<int>(column), kGbkRole).toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

ItemRow ItemListView::Row(int row) const {
  return {Cell(row, ItemColumn::kTitle), Cell(row, ItemColumn::kPrice),
          Cell(row, ItemColumn::kAddress), Cell(row, ItemColumn::kId)};
}

void ItemListView::AppendRow(const ItemRow& row) {
  auto* item = new QTreeWidgetItem;
  const std::string* fields[kColumns] = {&row.title, &row.price, &row.address, &row.id};
  for (int c = 0; c < kColumns; ++c) {
    const std::string_view text = UpToNul(*fields[c]);
    item->setText(c, ToQString(text));
    item->setData(c, kGbkRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  }
  addTopLevelItem(item);
  UpdateItemCount();
}

bool ItemListView::RemoveRow(int row) {
  if (row < 0 || row >= topLevelItemCount()) return false;
  delete takeTopLevelItem(row);
  UpdateItemCount();
  return true;
}

void ItemListView::ClearRows() {
  clear();
  UpdateItemCount();
}

std::vector<int> ItemListView::SelectedRows() const {
  std::vector<int> rows;
  for (const QTreeWidgetItem* item : selectedItems())
    rows.push_back(indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)));
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ItemListView::UpdateItemCount() {
  if (countLabel_) countLabel_->setText(QString::number(topLevelItemCount()));
}

GuiItemList::GuiItemList(std::shared_ptr<GuiGate> gate, ItemListView* view)
    : gate_(std::move(gate)), view_(view) {}

int GuiItemList::RowCount() {
  return gate_->Call([this] { return view_->RowCount(); }, 0);
}

std::string GuiItemList::Cell(int row, ItemColumn column) {
  return gate_->Call([&] { return view_->Cell(row, column); }, std::string());
}

void GuiItemList::AppendRow(const ItemRow& row) {
  gate_->Run([&] { view_->AppendRow(row); });
}

bool GuiItemList::RemoveRow(int row) {
  return gate_->Call([&] { return view_->RemoveRow(row); }, false);
}

void GuiItemList::UpdateItemCount() {
  gate_->Run([this] { view_->UpdateItemCount(); });
}

}  // namespace kestrune
