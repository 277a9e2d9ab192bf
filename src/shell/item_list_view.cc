#include "shell/item_list_view.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <unordered_set>

#include "engine/memory_item_list.h"
#include "shell/gui_gate.h"
#include "shell/qt_child.h"
#include "shell/qt_text.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

constexpr int kColumns = 5;
// Beyond this many separate runs, erasing run by run would move the tail of the list once per
// run; one pass and a reset stays linear.
constexpr std::size_t kMaxRemovalRuns = 64;

const std::string& Field(const ItemRow& row, int column) {
  switch (column) {
    case 0:
      return row.title;
    case 1:
      return row.price;
    case 2:
      return row.address;
    default:
      return row.id;
  }
}

}  // namespace

int ItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (index.column() == kStateColumn) {
    const ItemStateEntry* entry = StateOf(index.row());
    if (!entry) return {};
    switch (role) {
      case Qt::DisplayRole:
        return StateText(index.row());
      case Qt::ToolTipRole:
        return entry->state == ItemState::kFailed ? StateText(index.row()) : QVariant();
      case Qt::ForegroundRole:
        // The colour only repeats what the text and the icon say.
        if (entry->state == ItemState::kFailed) return QBrush(QColor(0xC0, 0x10, 0x10));
        if (entry->state == ItemState::kSucceeded) return QBrush(QColor(0x10, 0x80, 0x10));
        return {};
      case Qt::DecorationRole: {
        if (entry->state != ItemState::kFailed && entry->state != ItemState::kSucceeded) return {};
        QStyle* style = QApplication::style();
        return style->standardIcon(entry->state == ItemState::kFailed
                                       ? QStyle::SP_MessageBoxCritical
                                       : QStyle::SP_DialogApplyButton);
      }
      default:
        return {};
    }
  }
  if (role != Qt::DisplayRole) return {};
  return ToQString(Field(Row(index.row()), index.column()));
}

const ItemListModel::ItemStateEntry* ItemListModel::StateOf(int row) const {
  if (states_.empty() || row < 0 || row >= rowCount()) return nullptr;
  const auto at = states_.find(Row(row).id);
  return at == states_.end() ? nullptr : &at->second;
}

bool ItemListModel::HasState(int row) const { return StateOf(row) != nullptr; }

ItemState ItemListModel::State(int row) const {
  const ItemStateEntry* entry = StateOf(row);
  return entry ? entry->state : ItemState::kWaiting;
}

QString ItemListModel::StateText(int row) const {
  const ItemStateEntry* entry = StateOf(row);
  if (!entry) return {};
  switch (entry->state) {
    case ItemState::kWaiting:
      return QStringLiteral("等待");
    case ItemState::kCollecting:
      return QStringLiteral("采集中");
    case ItemState::kSucceeded:
      return QStringLiteral("成功");
    case ItemState::kFailed:
      return entry->reasonText.empty() ? QStringLiteral("失败")
                                       : QStringLiteral("失败：") + ToQString(entry->reasonText);
  }
  return {};
}

void ItemListModel::StatesChanged() {
  if (rowCount() > 0) emit dataChanged(index(0, kStateColumn), index(rowCount() - 1, kStateColumn));
}

void ItemListModel::BeginRunStates(const std::vector<std::string>& ids, bool fresh) {
  statesBeforeRun_ = states_;
  if (fresh) states_.clear();
  for (const std::string& id : ids) states_[id] = ItemStateEntry{};
  StatesChanged();
}

void ItemListModel::SetItemState(const std::string& id, ItemState state,
                                 const std::string& reasonText) {
  states_[id] = ItemStateEntry{state, state == ItemState::kFailed ? reasonText : std::string()};
  StatesChanged();
}

void ItemListModel::RestoreStatesBeforeRun() {
  states_ = std::move(statesBeforeRun_);
  statesBeforeRun_.clear();
  StatesChanged();
}

void ItemListModel::StopRunStates() {
  for (auto& [id, entry] : states_)
    if (entry.state == ItemState::kCollecting) entry.state = ItemState::kWaiting;
  StatesChanged();
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const QString headers[kColumns] = {QStringLiteral("名称"), QStringLiteral("价格"),
                                            QStringLiteral("宝贝地址"), QStringLiteral("ID"),
                                            QStringLiteral("状态")};
  return section >= 0 && section < kColumns ? headers[section] : QVariant();
}

void ItemListModel::Append(std::vector<ItemRow> rows, bool kept) {
  if (rows.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  for (ItemRow& row : rows) {
    rows_.push_back(std::move(row));
    marks_.push_back({nextKey_++, kept});
  }
  endInsertRows();
}

void ItemListModel::MarkKept(const std::vector<std::uint64_t>& keys) {
  const std::unordered_set<std::uint64_t> wanted(keys.begin(), keys.end());
  for (Mark& mark : marks_)
    if (wanted.count(mark.key)) mark.kept = true;
}

void ItemListModel::MarkAllKept() {
  for (Mark& mark : marks_) mark.kept = true;
}

int ItemListModel::UnkeptCount() const {
  return static_cast<int>(
      std::count_if(marks_.begin(), marks_.end(), [](const Mark& mark) { return !mark.kept; }));
}

void ItemListModel::Remove(const std::vector<int>& rows) {
  if (rows.empty()) return;
  std::vector<std::pair<int, int>> runs;  // first, last
  for (int row : rows) {
    if (!runs.empty() && runs.back().second + 1 == row)
      runs.back().second = row;
    else
      runs.emplace_back(row, row);
  }
  if (runs.size() > kMaxRemovalRuns) {
    beginResetModel();
    std::size_t kept = 0;
    auto next = rows.begin();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      if (next != rows.end() && static_cast<std::size_t>(*next) == r) {
        ++next;
        continue;
      }
      if (kept != r) {
        rows_[kept] = std::move(rows_[r]);
        marks_[kept] = marks_[r];
      }
      ++kept;
    }
    rows_.resize(kept);
    marks_.resize(kept);
    endResetModel();
    return;
  }
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    beginRemoveRows(QModelIndex(), run->first, run->second);
    rows_.erase(rows_.begin() + run->first, rows_.begin() + run->second + 1);
    marks_.erase(marks_.begin() + run->first, marks_.begin() + run->second + 1);
    endRemoveRows();
  }
}

void ItemListModel::Clear() {
  beginResetModel();
  rows_.clear();
  marks_.clear();
  endResetModel();
}

std::vector<ItemListEntry> ItemListModel::Entries(const std::vector<int>& rows) const {
  std::vector<ItemListEntry> entries;
  entries.reserve(rows.size());
  for (int row : rows) {
    const auto at = static_cast<std::size_t>(row);
    entries.push_back({row, rows_[at], marks_[at].key, marks_[at].kept});
  }
  return entries;
}

std::vector<ItemListEntry> ItemListModel::NewEntries(std::vector<ItemRow> rows, int firstPosition,
                                                     bool kept) {
  std::vector<ItemListEntry> entries;
  entries.reserve(rows.size());
  for (ItemRow& row : rows) entries.push_back({firstPosition++, std::move(row), nextKey_++, kept});
  return entries;
}

void ItemListModel::RemoveKeys(const std::vector<ItemListEntry>& entries) {
  std::unordered_set<std::uint64_t> keys;
  for (const ItemListEntry& entry : entries) keys.insert(entry.key);
  std::vector<int> rows;
  for (std::size_t r = 0; r < marks_.size(); ++r)
    if (keys.count(marks_[r].key)) rows.push_back(static_cast<int>(r));
  Remove(rows);
}

void ItemListModel::Insert(const std::vector<ItemListEntry>& entries) {
  std::size_t from = 0;
  while (from < entries.size()) {
    // A run of neighbouring positions goes in at once.
    std::size_t to = from + 1;
    while (to < entries.size() && entries[to].position == entries[to - 1].position + 1) ++to;
    const int at = std::clamp(entries[from].position, 0, rowCount());
    const int count = static_cast<int>(to - from);
    beginInsertRows(QModelIndex(), at, at + count - 1);
    std::vector<ItemRow> rows;
    std::vector<Mark> marks;
    rows.reserve(to - from);
    marks.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      rows.push_back(entries[i].row);
      marks.push_back({entries[i].key, entries[i].kept});
    }
    rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    marks_.insert(marks_.begin() + at, marks.begin(), marks.end());
    endInsertRows();
    from = to;
  }
}

ItemListView::ItemListView(QWidget* parent, QLabel* countLabel)
    : QTreeView(parent), model_(MakeChild<ItemListModel>(this)), countLabel_(countLabel) {
  setObjectName(QStringLiteral("itemList"));
  setModel(model_);
  const int widths[kColumns] = {500, 100, 50, 100, 260};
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

int ItemListView::RowCount() const { return model_->rowCount(); }

std::string ItemListView::Cell(int row, ItemColumn column) const {
  if (row < 0 || row >= RowCount()) return "";
  return Field(model_->Row(row), static_cast<int>(column));
}

ItemRow ItemListView::Row(int row) const {
  return {Cell(row, ItemColumn::kTitle), Cell(row, ItemColumn::kPrice),
          Cell(row, ItemColumn::kAddress), Cell(row, ItemColumn::kId)};
}

void ItemListView::AppendRow(const ItemRow& row) { AppendRows({row}); }

void ItemListView::AppendRows(std::vector<ItemRow> rows, RowSource source) {
  // A cell ends at its first NUL, as every GBK text does.
  for (ItemRow& row : rows)
    for (std::string* field : {&row.title, &row.price, &row.address, &row.id})
      field->resize(UpToNul(*field).size());
  // Every append that follows the end scrolls there at once (which lays the view out), so the
  // bar is up to date here.
  const QScrollBar* bar = verticalScrollBar();
  const bool followEnd = source == RowSource::kFound && bar->value() >= bar->maximum();
  model_->Append(std::move(rows), source == RowSource::kListFile);
  UpdateItemCount();
  if (followEnd) scrollToBottom();
}

std::vector<ItemRow> ItemListView::UnlistedRows(const std::vector<ItemRow>& rows) const {
  std::unordered_set<std::string> listed;
  listed.reserve(static_cast<std::size_t>(RowCount()));
  for (int r = 0; r < RowCount(); ++r) listed.insert(model_->Row(r).id);
  std::vector<ItemRow> added = RowsNotListed(std::move(listed), rows);
  // A cell ends at its first NUL, as every GBK text does.
  for (ItemRow& row : added)
    for (std::string* field : {&row.title, &row.price, &row.address, &row.id})
      field->resize(UpToNul(*field).size());
  return added;
}

int ItemListView::AppendNewRows(const std::vector<ItemRow>& rows) {
  std::vector<ItemRow> added = UnlistedRows(rows);
  const int skipped = static_cast<int>(rows.size() - added.size());
  if (!added.empty()) AppendRows(std::move(added));
  return skipped;
}

std::vector<std::uint64_t> ItemListView::RowKeys() const {
  std::vector<std::uint64_t> keys;
  keys.reserve(static_cast<std::size_t>(RowCount()));
  for (int r = 0; r < RowCount(); ++r) keys.push_back(model_->Key(r));
  return keys;
}

bool ItemListView::RemoveRow(int row) {
  if (row < 0 || row >= RowCount()) return false;
  model_->Remove({row});
  UpdateItemCount();
  return true;
}

void ItemListView::RemoveRows(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const int count = RowCount();
  std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
  model_->Remove(rows);
  UpdateItemCount();
}

void ItemListView::ClearRows() {
  model_->Clear();
  UpdateItemCount();
  scrollToTop();  // a reset keeps the old position for whatever comes next
}

std::vector<int> ItemListView::SelectedRows() const {
  // Read from the selection's ranges: Ctrl+A over the whole list is a single range.
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int ItemListView::CurrentRow() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !selectionModel()->isSelected(current)) return -1;
  return current.row();
}

void ItemListView::UpdateItemCount() {
  if (countLabel_) countLabel_->setText(QString::number(RowCount()));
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

int GuiItemList::AppendNewRows(const std::vector<ItemRow>& rows) {
  return gate_->Call([&] { return view_->AppendNewRows(rows); }, 0);
}

bool GuiItemList::RemoveRow(int row) {
  return gate_->Call([&] { return view_->RemoveRow(row); }, false);
}

void GuiItemList::UpdateItemCount() {
  gate_->Run([this] { view_->UpdateItemCount(); });
}

}  // namespace kestrune
