// The list commands of the collect page: delete, clear, import, export, and the list menu with
// the browser, the spreadsheet and the clipboard.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

#include "engine/list_file.h"
#include "shell/desktop_open.h"
#include "shell/item_list_view.h"
#include "shell/main_window.h"
#include "shell/messages.h"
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

// With no selected current row the single-row commands act on "".
QString CurrentText(const ItemListView& view, ItemColumn column) {
  return ToQString(view.Cell(view.CurrentRow(), column));
}

}  // namespace

QString MainWindow::ListFolder() const {
  if (!listFolder_.isEmpty() && QDir(listFolder_).exists()) return listFolder_;
  return QString::fromStdString(NativePath(context_->runDirectory));
}

void MainWindow::RememberListFolder(const QString& file) {
  listFolder_ = QFileInfo(file).absolutePath();
}

void MainWindow::BuildListMenu() {
  if (!listMenu_->isEmpty()) return;
  auto add = [this](const char* name, const char* text) {
    QAction* action = listMenu_->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    return action;
  };
  // Offered as the first item, it exports as the button does rather than doing nothing.
  connect(add("exportListAction", "导出宝贝列表"), &QAction::triggered, this,
          &MainWindow::OnExportList);
  connect(add("openLinkAction", "用IE打开宝贝链接"), &QAction::triggered, this, [this] {
    const QString address = CurrentText(*itemListView_, ItemColumn::kAddress);
    if (address.trimmed().isEmpty()) return;
    if (!DesktopOpen::WebAddress(address))
      UserDialogs::Inform(this, messages::kTitleNotice, messages::kOpenLinkFailed);
  });
  connect(add("spreadsheetAction", "用EXCEL打开宝贝列表"), &QAction::triggered, this,
          &MainWindow::OpenListInSpreadsheet);
  listMenu_->addSeparator();
  connect(add("copyAddressAction", "复制宝贝地址"), &QAction::triggered, this, [this] {
    QGuiApplication::clipboard()->setText(CurrentText(*itemListView_, ItemColumn::kAddress));
  });
  connect(add("copyTitleAction", "复制宝贝名称"), &QAction::triggered, this, [this] {
    QGuiApplication::clipboard()->setText(CurrentText(*itemListView_, ItemColumn::kTitle));
  });
  connect(add("deleteRowsAction", "删除选中宝贝"), &QAction::triggered, this,
          &MainWindow::OnDeleteRows);
  listMenu_->addSeparator();
}

void MainWindow::OnListContextMenu(const QPoint& position) {
  BuildListMenu();
  listMenu_->popup(itemListView_->viewport()->mapToGlobal(position));
}

// Removes exactly the selected rows. Going by titles would take the upper of two rows with the
// same title even when only the lower one was selected. The rows go in ranges, so a selection
// of the whole of a long list takes one removal.
void MainWindow::OnDeleteRows() { itemListView_->RemoveRows(itemListView_->SelectedRows()); }

void MainWindow::OnClearRows() { itemListView_->ClearRows(); }

void MainWindow::OnImportList() {
  const QString path = UserDialogs::OpenFileName(this, kListFileFilter, ListFolder());
  if (path.isEmpty()) return;
  RememberListFolder(path);
  std::vector<ItemRow> rows;
  ReadFileResult problem = ReadFileResult::kRead;
  ListFileEncoding encoding = ListFileEncoding::kGbk;
  const bool read = ReadListFile(PathFromNative(path.toStdString()), rows, &problem, &encoding);
  if (read && encoding == ListFileEncoding::kUtf8) AppendLog(LogLine(Utf8ListFileMessage()));
  if (problem == ReadFileResult::kNotRegular || problem == ReadFileResult::kTooLarge) {
    UserDialogs::Inform(this, messages::kTitleImport,
                        problem == ReadFileResult::kTooLarge ? messages::kListFileTooLarge
                                                             : messages::kListFileNotRegular);
    return;
  }
  // A file without one usable line would otherwise wipe the list and still report success.
  if (!read || rows.empty()) {
    UserDialogs::Inform(this, messages::kTitleImport, messages::kListImportEmpty);
    return;
  }
  itemListView_->ClearRows();
  itemListView_->AppendRows(std::move(rows));
  UserDialogs::Inform(this, messages::kTitleImport, messages::kListImported);
}

void MainWindow::OnExportList() {
  if (itemListView_->RowCount() == 0) return;
  const QString path =
      UserDialogs::SaveFileName(this, kListFileFilter, QStringLiteral(".txt"), ListFolder());
  if (path.isEmpty()) return;
  RememberListFolder(path);
  if (WriteListFile(PathFromNative(path.toStdString()), AllRows(*itemListView_)))
    UserDialogs::Inform(this, messages::kTitleInfo, messages::kListExported);
  else
    UserDialogs::Inform(this, messages::kTitleInfo, messages::kListExportFailed);
}

void MainWindow::OpenListInSpreadsheet() {
  const std::string gbkPath = context_->runDirectory + kPathSeparator + kListWorkbookName;
  const std::string path = NativePath(gbkPath);
  if (!WriteListWorkbook(gbkPath, AllRows(*itemListView_))) {
    UserDialogs::Inform(this, messages::kTitleNotice, messages::kWorkbookWriteFailed);
    return;
  }
  if (!DesktopOpen::File(QString::fromStdString(path)))
    UserDialogs::Inform(this, messages::kTitleNotice, messages::kNoSpreadsheetProgram);
}

}  // namespace kestrune
