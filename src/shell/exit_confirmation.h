// The exit confirmation window "退出程序？" (273 x 163), grown for the warnings under its
// question when leaving would lose something. "取 消" is the default: Enter and Esc stay.
#pragma once

#include <QDialog>
#include <QStringList>

namespace kestrune {

class ExitConfirmation : public QDialog {
  Q_OBJECT
 public:
  explicit ExitConfirmation(QWidget* parent = nullptr, const QStringList& warnings = {});
};

}  // namespace kestrune
