#include "shell/list_undo.h"

#include <memory>
#include <utility>

namespace kestrune {

ListEdit::ListEdit(ItemListView* view, const QString& text, std::vector<ItemListEntry> removed,
                   std::vector<ItemListEntry> added)
    : QUndoCommand(text), view_(view), removed_(std::move(removed)), added_(std::move(added)) {}

void ListEdit::Push(QUndoStack* stack, ItemListView* view, const QString& text,
                    std::vector<ItemListEntry> removed, std::vector<ItemListEntry> added) {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): push hands it to the stack, which deletes it.
  stack->push(
      std::make_unique<ListEdit>(view, text, std::move(removed), std::move(added)).release());
}

void ListEdit::redo() {
  view_->Rows()->RemoveKeys(removed_);
  view_->Rows()->Insert(added_);
  view_->UpdateItemCount();
}

void ListEdit::undo() {
  view_->Rows()->RemoveKeys(added_);
  view_->Rows()->Insert(removed_);
  view_->UpdateItemCount();
}

}  // namespace kestrune
