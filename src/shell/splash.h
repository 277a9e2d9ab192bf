// The start-up splash (460 x 334): picture, status label and progress bar.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace kestrune {

class Splash : public QWidget {
  Q_OBJECT
 public:
  Splash();
  void SetStatus(const QString& text);
  void SetProgress(int value);
  QString Status() const;
  int Progress() const;

 private:
  QLabel* status_;
  QProgressBar* progress_;
};

}  // namespace kestrune
