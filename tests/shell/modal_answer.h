// Answers real modal windows as a person would: the window that comes up is found through
// QApplication::activeModalWidget() and handed to the test's answer, while the code under test
// sits in the window's own event loop. RealDialogs switches the dialogs' test seam off meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "shell/user_dialogs.h"

namespace kestrune {

class RealDialogs {
 public:
  RealDialogs() { UserDialogs::SetTestMode(false); }
  ~RealDialogs() { UserDialogs::SetTestMode(true); }
  RealDialogs(const RealDialogs&) = delete;
  RealDialogs& operator=(const RealDialogs&) = delete;
};

// Each answer takes the next modal window that comes up, in order. An answer that leaves its
// window open (a failed expectation) has it rejected, so a test never hangs on it.
class ModalAnswers {
 public:
  using Answer = std::function<void(QWidget* modal)>;

  explicit ModalAnswers(std::vector<Answer> answers) : answers_(std::move(answers)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  // How many windows were answered.
  std::size_t Answered() const { return next_; }

 private:
  void Poll() {
    if (next_ >= answers_.size()) return timer_.stop();
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == last_) return;
    last_ = modal;
    // Keys go where a person's would only once the window has the focus.
    modal->activateWindow();
    QDeadlineTimer deadline(5000);
    while (QApplication::activeWindow() != modal && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(QApplication::activeWindow(), modal);
    answers_[next_++](modal);
    if (modal->isVisible()) {
      ADD_FAILURE() << "the answer left " << modal->metaObject()->className() << " open";
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  }

  std::vector<Answer> answers_;
  std::size_t next_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

}  // namespace kestrune
