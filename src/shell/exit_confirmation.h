// The exit confirmation window "退出程序？" (273 x 163).
#pragma once

#include <QDialog>

namespace kestrune {

class ExitConfirmation : public QDialog {
  Q_OBJECT
 public:
  explicit ExitConfirmation(QWidget* parent = nullptr);
};

}  // namespace kestrune
