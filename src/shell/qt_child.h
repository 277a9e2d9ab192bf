// Widgets and the other QObjects of the window belong to Qt's object tree: one made with a
// parent, or handed at once to the call that gives it one (QTabWidget::addTab,
// QStatusBar::addWidget, QToolBar::addWidget), is deleted by that parent and by nothing else.
// MakeChild makes them; the pointer it gives is for use, never for deleting. An object that
// would end up with no parent is not made here: a std::unique_ptr owns it, or it deletes itself
// on closing (Qt::WA_DeleteOnClose).
#pragma once

#include <QObject>
#include <type_traits>
#include <utility>

namespace kestrune {

template <typename W, typename... Args>
W* MakeChild(Args&&... args) {
  static_assert(std::is_base_of_v<QObject, W>, "only Qt's object tree owns what MakeChild makes");
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): its Qt parent owns and deletes it.
  return new W(std::forward<Args>(args)...);
}

}  // namespace kestrune
