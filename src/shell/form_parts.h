// Small builders for the fixed-geometry forms of the window's pages.
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace kestrune {

// A push button named name (its object name) at x, y with the size w x h. Enter on it presses
// it, as Space does (outside a dialog Qt's buttons take Space only).
QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h);

}  // namespace kestrune
