#include "shell/exit_confirmation.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "shell/qt_child.h"
#include "shell/window_flags.h"

namespace kestrune {

ExitConfirmation::ExitConfirmation(QWidget* parent) : QDialog(parent, kDialogFlags) {
  setWindowTitle(QStringLiteral("退出程序？"));
  setFixedSize(273, 163);
  setModal(true);

  auto* icon = MakeChild<QLabel>(this);
  icon->setGeometry(16, 27, 40, 40);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(40, 40));

  auto* text = MakeChild<QLabel>(QStringLiteral("你是否确定退出程序！"), this);
  text->setGeometry(68, 20, 190, 60);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto* ok = MakeChild<QPushButton>(QStringLiteral("确 定"), this);
  ok->setObjectName(QStringLiteral("exitOk"));
  ok->setGeometry(88, 89, 72, 26);
  auto* cancel = MakeChild<QPushButton>(QStringLiteral("取 消"), this);
  cancel->setObjectName(QStringLiteral("exitCancel"));
  cancel->setGeometry(168, 90, 72, 26);
  cancel->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace kestrune
