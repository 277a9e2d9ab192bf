// A main window over a temporary run directory, built as start-up builds it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <memory>

#include "find_child.h"
#include "shell/main_window.h"
#include "shell/navigation_bar.h"
#include "shell/user_dialogs.h"
#include "temp_dir.h"
#include "text/gbk.h"

namespace kestrune {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_shared<ShellContext>();
    context_->runDirectory = dir_.Root();
    window_ = std::make_unique<MainWindow>(context_);
    window_->BuildNavigationBar();
    window_->ShowStartBanner();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    window_.reset();
    EXPECT_TRUE(UserDialogs::TakeMessages().isEmpty()) << "a message nobody looked at";
  }

  void ClickNav(int index) {
    NavigationBar* bar = Child<NavigationBar>(*window_, "navigationBar");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(index).center());
  }
  static QString Utf8(const char* text) { return QString::fromUtf8(text); }
  // Answers the next modal window once it is up (QApplication::activeModalWidget()), as a
  // person would; call it before the click that opens the window.
  template <typename F>
  static void AnswerModal(F answer) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer, tries = 0]() mutable {
      QWidget* modal = QApplication::activeModalWidget();
      if ((!modal || !modal->isVisible()) && ++tries < 1000) return;
      poll->stop();
      poll->deleteLater();
      if (!modal || !modal->isVisible()) return;  // none came: the test's own check fails
      answer(modal);
    });
    poll->start();
  }

  TempDir dir_;
  std::shared_ptr<ShellContext> context_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace kestrune
