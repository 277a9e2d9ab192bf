// What the address box takes before "添加到列表" fetches anything: text that cannot be right for
// the chosen mode is said in a message box naming the mode that fits, and several lines pasted
// or dropped at once become single items without a fetch.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include "discovery/address_input.h"
#include "engine/list_file.h"
#include "platform/files.h"
#include "shell/collect_page.h"
#include "shell/item_list_view.h"
#include "shell/list_undo.h"
#include "shell/messages.h"
#include "shell/qt_text.h"
#include "shell/user_dialogs.h"
#include "text/clock.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

// The unrecognised lines a message box names; the log names every one.
constexpr std::size_t kShownUnrecognised = 10;

// The text a drop carries: its text, else its addresses one a line.
QString DroppedText(const QMimeData* data) {
  if (!data) return QString();
  if (data->hasText()) return data->text();
  QStringList lines;
  for (const QUrl& url : data->urls()) lines.append(url.toString());
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

ItemHosts CollectPage::Hosts() const {
  return {context_->deploy.itemHost, context_->deploy.tmallHost};
}

bool CollectPage::AcceptAddress(std::string& gbkAddress) {
  if (Trim(gbkAddress).empty()) return true;
  if (AddressLines(gbkAddress).size() > 1) {
    AddManyAddresses(ToQString(gbkAddress));
    return false;
  }
  const std::string misfit = AddressMisfit(gbkAddress, State().collectionMode, Hosts());
  if (!misfit.empty()) {
    AppendLog(LogLine("  " + misfit));
    UserDialogs::Inform(window(), messages::kTitleNotice, ToQString(misfit));
    addressBox_->setFocus(Qt::OtherFocusReason);
    return false;
  }
  if (ClassifyAddress(gbkAddress, Hosts()) == AddressKind::kBareId)
    gbkAddress = ItemAddressOfId(Trim(gbkAddress), Hosts());
  return true;
}

void CollectPage::AddManyAddresses(const QString& text) {
  const std::vector<std::string> lines = AddressLines(ToGbk(text));
  if (lines.empty()) return;
  if (State().collectionMode != SingleItemModeWord()) {
    const std::string& message = GBK("多个宝贝地址请使用“单个采集”，每行一个宝贝地址或宝贝ID");
    AppendLog(LogLine("  " + message));
    UserDialogs::Inform(window(), messages::kTitleNotice, ToQString(message));
    return;
  }
  AddItemLines(lines);
}

void CollectPage::AddItemLines(const std::vector<std::string>& lines) {
  const ItemLines items = ItemRowsOfLines(lines, Hosts());
  std::vector<ItemRow> rows = itemListView_->UnlistedRows(items.rows);
  const int added = static_cast<int>(rows.size());
  const int listed = static_cast<int>(items.rows.size()) - added;
  // One step of the list's undo: Ctrl+Z takes exactly these rows out again.
  if (added > 0) {
    ItemListModel* model = itemListView_->Rows();
    ListEdit::Push(listUndo_, itemListView_, QStringLiteral("添加%1个宝贝").arg(added), {},
                   model->NewEntries(std::move(rows), itemListView_->RowCount(), false));
  }
  const std::string summary =
      AddedSummary(added, listed, static_cast<int>(items.unrecognised.size()));
  AppendLog(LogLine("  " + summary));
  QString shown = ToQString(summary);
  for (std::size_t i = 0; i < items.unrecognised.size(); ++i) {
    const std::string& line = items.unrecognised[i];
    AppendLog(LogLine(GBK("  无法识别：") + LogExcerpt(line)));
    if (i == 0) shown += QStringLiteral("\n\n无法识别的行：");
    if (i < kShownUnrecognised) shown += QLatin1Char('\n') + ToQString(LogExcerpt(line));
  }
  if (items.unrecognised.size() > kShownUnrecognised)
    shown += QStringLiteral("\n……（共 %1 行，见操作记录）").arg(items.unrecognised.size());
  UserDialogs::Inform(window(), messages::kTitleNotice, shown);
}

bool CollectPage::TakeManyLines(QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
    return TakePastedText(QApplication::clipboard()->text(), nullptr);
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    return TakePastedText(DroppedText(drop->mimeData()), drop);
  }
  if (event->type() == QEvent::ContextMenu) {
    ShowAddressMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return false;
}

bool CollectPage::TakePastedText(const QString& text, QDropEvent* drop) {
  const std::vector<std::string> lines = AddressLines(ToGbk(text));
  if (lines.size() < 2) {
    // One line with its line ends: the box would keep them inside the address.
    if (lines.size() != 1 || !text.contains(QRegularExpression(QStringLiteral("[\r\n]"))))
      return false;
    if (drop) drop->acceptProposedAction();
    addressBox_->insert(ToQString(lines.front()));
    return true;
  }
  if (drop) drop->acceptProposedAction();
  const int before = listUndo_->index();
  AddManyAddresses(text);
  // The box's text is as it was: its Ctrl+Z now takes back what the paste added to the list.
  pasteUndoStep_ = listUndo_->index() != before ? listUndo_->index() : -1;
  return true;
}

bool CollectPage::UndoPasteFromBox(QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) return false;
  if (pasteUndoStep_ < 0 || pasteUndoStep_ != listUndo_->index()) return false;
  // Claimed before the box would take the key for its own text.
  event->accept();
  if (event->type() == QEvent::KeyPress) {
    pasteUndoStep_ = -1;
    listUndo_->undo();
  }
  return true;
}

void CollectPage::ShowAddressMenu(const QPoint& globalPosition) {
  // The box's own menu, with its "粘贴" taking the clipboard as Ctrl+V does: several lines
  // become items of the list instead of one line in the box.
  QMenu* menu = addressBox_->createStandardContextMenu();
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Known by the shortcut after its tab, which reads the same in every language.
  const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
  QAction* paste = nullptr;
  for (QAction* action : menu->actions())
    if (action->text().section(QLatin1Char('\t'), 1) == pasteKey) paste = action;
  if (paste) {
    paste->disconnect(addressBox_);
    connect(paste, &QAction::triggered, this, [this] {
      const QString clipboard = QApplication::clipboard()->text();
      if (!TakePastedText(clipboard, nullptr)) addressBox_->paste();
    });
  }
  menu->popup(globalPosition);
}

bool CollectPage::ImportAddressFile(const QString& path) {
  std::string bytes;
  if (ReadRegularFile(PathFromNative(path.toStdString()), kMaxListFileBytes, bytes) !=
      ReadFileResult::kRead)
    return false;
  const std::vector<std::string> lines = AddressLines(ListFileGbkText(bytes));
  if (ItemRowsOfLines(lines, Hosts()).rows.empty()) return false;
  AddItemLines(lines);
  return true;
}

bool CollectPage::TakeListDrop(QEvent* event) {
  if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
      event->type() != QEvent::Drop)
    return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QMimeData* data = drop->mimeData();
  if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls()[0].isLocalFile())
    return false;
  drop->acceptProposedAction();
  if (event->type() == QEvent::Drop) {
    const QString path = QDir::toNativeSeparators(data->urls()[0].toLocalFile());
    RememberListFolder(path);
    ImportListFile(path);
  }
  return true;
}

}  // namespace kestrune
