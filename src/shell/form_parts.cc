#include "shell/form_parts.h"

#include <QPushButton>

namespace kestrune {

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, w, h);
  button->setAutoDefault(true);
  return button;
}

}  // namespace kestrune
