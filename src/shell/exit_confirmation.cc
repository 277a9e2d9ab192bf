#include "shell/exit_confirmation.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "shell/qt_child.h"
#include "shell/window_flags.h"

namespace kestrune {

ExitConfirmation::ExitConfirmation(QWidget* parent, const QStringList& warnings)
    : QDialog(parent, kDialogFlags) {
  setWindowTitle(QStringLiteral("退出程序？"));
  setModal(true);
  // The form's size; with warnings wider, and as high as they need.
  const int width = warnings.isEmpty() ? 273 : 380;
  int buttonsTop = 89;

  auto* icon = MakeChild<QLabel>(this);
  icon->setGeometry(16, 27, 40, 40);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(40, 40));

  auto* text = MakeChild<QLabel>(QStringLiteral("你是否确定退出程序！"), this);
  text->setGeometry(68, 20, 190, 60);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  if (!warnings.isEmpty()) {
    auto* warning = MakeChild<QLabel>(warnings.join(QLatin1Char('\n')), this);
    warning->setObjectName(QStringLiteral("exitWarning"));
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("color: rgb(170, 30, 0);"));
    const int warningWidth = width - 68 - 16;
    warning->setGeometry(68, 76, warningWidth, warning->heightForWidth(warningWidth));
    buttonsTop = warning->geometry().bottom() + 14;
  }
  const int buttonsLeft = (width - 273) / 2;

  auto* ok = MakeChild<QPushButton>(QStringLiteral("确 定"), this);
  ok->setObjectName(QStringLiteral("exitOk"));
  ok->setGeometry(buttonsLeft + 88, buttonsTop, 72, 26);
  auto* cancel = MakeChild<QPushButton>(QStringLiteral("取 消"), this);
  cancel->setObjectName(QStringLiteral("exitCancel"));
  cancel->setGeometry(buttonsLeft + 168, buttonsTop + 1, 72, 26);
  cancel->setDefault(true);
  // The focus starts on "取 消" too: a focused "确 定" would take Enter over.
  cancel->setFocus(Qt::OtherFocusReason);
  setFixedSize(width, buttonsTop + 163 - 89);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace kestrune
