// Finds a widget of the window by its object name, as the tests reach every control. A missing
// or differently typed one ends the test with its name.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>

namespace kestrune {

template <typename T>
T* Child(const QObject& root, const QString& name) {
  T* child = root.findChild<T*>(name);
  if (!child) throw std::runtime_error("no child named " + name.toStdString());
  return child;
}

}  // namespace kestrune
