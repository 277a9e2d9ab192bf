/*
 * Shows a fixed-size, frameless window centred on the primary screen while start-up runs, with
 * setters and getters that pass straight through to its label and bar.
 */
#include "shell/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "shell/pictures.h"
#include "shell/qt_child.h"

namespace kestrune {

Splash::Splash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("splash"));
  setFixedSize(460, 334);
  auto* picture = MakeChild<QLabel>(this);
  picture->setGeometry(0, 0, 460, 280);
  picture->setPixmap(SplashPicture());
  status_ = MakeChild<QLabel>(this);
  status_->setGeometry(70, 285, 320, 16);
  status_->setAlignment(Qt::AlignCenter);
  progress_ = MakeChild<QProgressBar>(this);
  progress_->setGeometry(16, 304, 427, 24);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(true);
  progress_->setFormat(QStringLiteral("%p%"));
  // Centre minus centre gives the top-left corner: on a 1920 x 1080 screen at the origin, (959,
  // 539) - (229, 166) = (730, 373).
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void Splash::SetStatus(const QString& text) { status_->setText(text); }
// QProgressBar ignores a value outside the 0 to 100 range set above.
void Splash::SetProgress(int value) { progress_->setValue(value); }
QString Splash::Status() const { return status_->text(); }
int Splash::Progress() const { return progress_->value(); }

}  // namespace kestrune
