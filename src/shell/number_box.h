// A number box as the settings page has them: a key or a paste that would make the text
// something the box cannot take is refused as it is typed, and the box's tool tip, which says
// what it takes, shows at once.
#pragma once

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolTip>

#include "shell/qt_child.h"

namespace kestrune {

// The pattern decides what may be typed; with positive, a value of 0 is not yet acceptable.
class PatternNumberValidator : public QRegularExpressionValidator {
 public:
  PatternNumberValidator(const QString& pattern, bool positive, QObject* parent)
      : QRegularExpressionValidator(QRegularExpression(pattern), parent), positive_(positive) {}
  State validate(QString& input, int& pos) const override {
    const State state = QRegularExpressionValidator::validate(input, pos);
    if (state == Acceptable && positive_ && input.toDouble() <= 0) return Intermediate;
    return state;
  }

 private:
  bool positive_;
};

inline void LimitNumberBox(QLineEdit* box, const QString& pattern, bool positive,
                           const QString& toolTip) {
  box->setValidator(MakeChild<PatternNumberValidator>(pattern, positive, box));
  box->setToolTip(toolTip);
  QObject::connect(box, &QLineEdit::inputRejected, box, [box] {
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), box->toolTip(), box);
  });
}

}  // namespace kestrune
