// The list commands of the collect page: delete, clear, import, export, and the list menu with
// the browser, the spreadsheet and the clipboard.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QUndoStack>

#include "engine/list_file.h"
#include "shell/collect_page.h"
#include "shell/desktop_open.h"
#include "shell/item_list_view.h"
#include "shell/list_undo.h"
#include "shell/messages.h"
#include "shell/package_viewer.h"
#include "shell/qt_child.h"
#include "shell/qt_text.h"
#include "shell/spreadsheet.h"
#include "shell/user_dialogs.h"
#include "text/clock.h"
#include "text/files.h"

namespace kestrune {
namespace {

const QString kListFileFilter = QStringLiteral("宝贝列表文件(*.txt)|*.txt");

std::vector<ItemRow> AllRows(const ItemListView& view) {
  std::vector<ItemRow> rows;
  rows.reserve(static_cast<std::size_t>(view.RowCount()));
  for (int r = 0; r < view.RowCount(); ++r) rows.push_back(view.Row(r));
  return rows;
}

// The row the single-row commands act on: the focused row when it is selected, else the first
// selected one; -1 for none.
int CommandRow(const ItemListView& view) {
  const int current = view.CurrentRow();
  if (current >= 0) return current;
  const std::vector<int> selected = view.SelectedRows();
  return selected.empty() ? -1 : selected.front();
}

QString Utf8Message(const char* text) { return QString::fromUtf8(text); }

QString CurrentText(const ItemListView& view, ItemColumn column) {
  return ToQString(view.Cell(CommandRow(view), column));
}

}  // namespace

QString CollectPage::ListFolder() const {
  if (!listFolder_.isEmpty() && QDir(listFolder_).exists()) return listFolder_;
  return QString::fromStdString(NativePath(context_->runDirectory));
}

void CollectPage::RememberListFolder(const QString& file) {
  listFolder_ = QFileInfo(file).absolutePath();
}

void CollectPage::BuildListMenu() {
  if (!listMenu_->isEmpty()) return;
  auto add = [this](const char* name, const char* text) {
    QAction* action = listMenu_->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    return action;
  };
  // Offered as the first item, it exports as the button does rather than doing nothing.
  connect(add("exportListAction", "导出宝贝列表"), &QAction::triggered, this,
          &CollectPage::OnExportList);
  connect(add("openLinkAction", "用IE打开宝贝链接"), &QAction::triggered, this, [this] {
    const QString address = CurrentText(*itemListView_, ItemColumn::kAddress);
    if (address.trimmed().isEmpty()) return;
    if (!DesktopOpen::WebAddress(address))
      UserDialogs::Inform(window(), messages::kTitleNotice, messages::kOpenLinkFailed);
  });
  connect(add("spreadsheetAction", "用EXCEL打开宝贝列表"), &QAction::triggered, this,
          &CollectPage::OpenListInSpreadsheet);
  listMenu_->addSeparator();
  connect(add("copyAddressAction", "复制宝贝地址"), &QAction::triggered, this,
          [this] { CopyCurrentCell(ItemColumn::kAddress); });
  connect(add("copyTitleAction", "复制宝贝名称"), &QAction::triggered, this,
          [this] { CopyCurrentCell(ItemColumn::kTitle); });
  QAction* deleteRows = add("deleteRowsAction", "删除选中宝贝");
  connect(deleteRows, &QAction::triggered, this, &CollectPage::OnDeleteRows);
  // The Delete key in the list does the same.
  deleteRows->setShortcut(QKeySequence::Delete);
  deleteRows->setShortcutContext(Qt::WidgetShortcut);
  itemListView_->addAction(deleteRows);
  listMenu_->addSeparator();
  // A package to look at before importing it, chosen from the save path's folder.
  connect(add("viewPackageAction", messages::kViewPackage), &QAction::triggered, this, [this] {
    ChoosePackageToView(window(), QFileInfo(savePathBox_->text()).absolutePath());
  });
  // Undo and redo of the list's edits: in the menu, and by their keys wherever the focus is on
  // the page (the address box keeps its own Ctrl+Z for its text).
  QAction* undo = listUndo_->createUndoAction(this, QStringLiteral("撤销"));
  undo->setObjectName(QStringLiteral("undoListAction"));
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = listUndo_->createRedoAction(this, QStringLiteral("重做"));
  redo->setObjectName(QStringLiteral("redoListAction"));
  redo->setShortcuts(QKeySequence::Redo);
  for (QAction* action : {undo, redo}) {
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    listMenu_->addAction(action);
    addAction(action);
  }
  // Ctrl+C in the list: every selected row's address rather than the one cell the view would
  // copy. Not in the menu, whose copy items stay single-row.
  auto* copyAddresses = MakeChild<QAction>(this);
  copyAddresses->setObjectName(QStringLiteral("copySelectedAddressesAction"));
  copyAddresses->setShortcut(QKeySequence::Copy);
  copyAddresses->setShortcutContext(Qt::WidgetShortcut);
  connect(copyAddresses, &QAction::triggered, this, &CollectPage::CopySelectedAddresses);
  itemListView_->addAction(copyAddresses);
}

void CollectPage::CopyCurrentCell(ItemColumn column) {
  const int row = CommandRow(*itemListView_);
  if (row < 0) {
    // The clipboard may hold something the user still wants.
    UserDialogs::Inform(window(), messages::kTitleNotice, messages::kNoRowSelected);
    return;
  }
  QGuiApplication::clipboard()->setText(ToQString(itemListView_->Cell(row, column)));
}

void CollectPage::CopySelectedAddresses() {
  const std::vector<int> rows = itemListView_->SelectedRows();
  if (rows.empty()) {
    UserDialogs::Inform(window(), messages::kTitleNotice, messages::kNoRowSelected);
    return;
  }
  QStringList addresses;
  for (int row : rows) addresses << ToQString(itemListView_->Cell(row, ItemColumn::kAddress));
  // Qt writes the platform's line ends into the clipboard.
  QGuiApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')));
}

void CollectPage::OnListContextMenu(const QPoint& position) {
  BuildListMenu();
  listMenu_->popup(itemListView_->viewport()->mapToGlobal(position));
}

// Removes exactly the selected rows. Going by titles would take the upper of two rows with the
// same title even when only the lower one was selected. The rows go in ranges, so a selection
// of the whole of a long list takes one removal.
void CollectPage::OnDeleteRows() {
  const std::vector<int> rows = itemListView_->SelectedRows();
  if (rows.empty()) return;
  ListEdit::Push(listUndo_, itemListView_, QStringLiteral("删除%1个宝贝").arg(rows.size()),
                 itemListView_->Rows()->Entries(rows), std::vector<ItemListEntry>());
}

std::vector<int> CollectPage::AllRowNumbers() const {
  std::vector<int> rows(static_cast<std::size_t>(itemListView_->RowCount()));
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<int>(r);
  return rows;
}

void CollectPage::OnClearRows() {
  if (itemListView_->RowCount() == 0) return;
  // Rows that are nowhere else are asked about, though the step can be undone.
  if (const int unkept = UnkeptRows();
      unkept > 0 && !UserDialogs::Ask(window(), messages::kTitleNotice,
                                      Utf8Message(messages::kClearUnkeptRows).arg(unkept)))
    return;
  ListEdit::Push(listUndo_, itemListView_, QStringLiteral("清空列表"),
                 itemListView_->Rows()->Entries(AllRowNumbers()), std::vector<ItemListEntry>());
  itemListView_->scrollToTop();
}

void CollectPage::OnImportList() {
  const QString path = UserDialogs::OpenFileName(window(), kListFileFilter, ListFolder());
  if (path.isEmpty()) return;
  RememberListFolder(path);
  ImportListFile(path);
}

void CollectPage::ImportListFile(const QString& path) {
  std::vector<ItemRow> rows;
  ReadFileResult problem = ReadFileResult::kRead;
  ListFileEncoding encoding = ListFileEncoding::kGbk;
  const bool read = ReadListFile(PathFromNative(path.toStdString()), rows, &problem, &encoding);
  if (read && encoding == ListFileEncoding::kUtf8) AppendLog(LogLine(Utf8ListFileMessage()));
  if (problem == ReadFileResult::kNotRegular || problem == ReadFileResult::kTooLarge) {
    UserDialogs::Inform(window(), messages::kTitleImport,
                        problem == ReadFileResult::kTooLarge ? messages::kListFileTooLarge
                                                             : messages::kListFileNotRegular);
    return;
  }
  // A file of plain addresses, one a line, adds them as single items.
  if (read && rows.empty() && ImportAddressFile(path)) return;
  // A file without one usable line would otherwise wipe the list and still report success.
  if (!read || rows.empty()) {
    UserDialogs::Inform(window(), messages::kTitleImport, messages::kListImportEmpty);
    return;
  }
  // The rows read replace the list, as one step that can be undone; they are kept (the file
  // holds them).
  ItemListModel* model = itemListView_->Rows();
  ListEdit::Push(listUndo_, itemListView_, QStringLiteral("导入列表"),
                 model->Entries(AllRowNumbers()), model->NewEntries(std::move(rows), 0, true));
  itemListView_->scrollToTop();
  UserDialogs::Inform(window(), messages::kTitleImport, messages::kListImported);
}

void CollectPage::OnExportList() {
  if (itemListView_->RowCount() == 0) return;
  const QString path =
      UserDialogs::SaveFileName(window(), kListFileFilter, QStringLiteral(".txt"), ListFolder());
  if (path.isEmpty()) return;
  RememberListFolder(path);
  if (WriteListFile(PathFromNative(path.toStdString()), AllRows(*itemListView_))) {
    itemListView_->Rows()->MarkAllKept();
    UserDialogs::Inform(window(), messages::kTitleInfo, messages::kListExported);
  } else {
    UserDialogs::Inform(window(), messages::kTitleInfo, messages::kListExportFailed);
  }
}

void CollectPage::OpenListInSpreadsheet() {
  const std::string gbkPath = context_->runDirectory + kPathSeparator + kListWorkbookName;
  const std::string path = NativePath(gbkPath);
  if (!WriteListWorkbook(gbkPath, AllRows(*itemListView_))) {
    UserDialogs::Inform(window(), messages::kTitleNotice, messages::kWorkbookWriteFailed);
    return;
  }
  if (!DesktopOpen::File(QString::fromStdString(path)))
    UserDialogs::Inform(window(), messages::kTitleNotice, messages::kNoSpreadsheetProgram);
}

}  // namespace kestrune
