// Undo for the work list: "删除" (and the Delete key), "清空" and an import that replaces the
// rows are each one step of the collect page's undo stack, taken back by Ctrl+Z or the list
// menu's "撤销". A step holds the rows it took out and those it put in, by their keys, so it
// stays right when a crawl has appended rows or a run has dropped some since.
#pragma once

#include <QString>
#include <QUndoCommand>
#include <QUndoStack>
#include <vector>

#include "shell/item_list_view.h"

namespace kestrune {

class ListEdit : public QUndoCommand {
 public:
  // Makes the change as the stack's newest step (the stack owns it from then on).
  static void Push(QUndoStack* stack, ItemListView* view, const QString& text,
                   std::vector<ItemListEntry> removed, std::vector<ItemListEntry> added);

 public:
  // removed: rows of the list now; added: new entries (ItemListModel::NewEntries). Pushing it
  // makes the change.
  ListEdit(ItemListView* view, const QString& text, std::vector<ItemListEntry> removed,
           std::vector<ItemListEntry> added);
  void redo() override;
  void undo() override;

 private:
  ItemListView* view_;
  std::vector<ItemListEntry> removed_;
  std::vector<ItemListEntry> added_;
};

}  // namespace kestrune
