#include "shell/form_parts.h"

#include <QPushButton>

#include "shell/qt_child.h"

namespace kestrune {

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h) {
  auto* button = MakeChild<QPushButton>(text, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, w, h);
  button->setAutoDefault(true);
  return button;
}

}  // namespace kestrune
