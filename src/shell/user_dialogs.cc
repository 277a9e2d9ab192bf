#include "shell/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QQueue>
#include <mutex>

#include "shell/exit_confirmation.h"
#include "shell/window_flags.h"

namespace kestrune {
namespace {

struct TestState {
  std::mutex mutex;
  bool on = false;
  QQueue<QString> fileNames;
  QQueue<bool> exitAnswers;
  QList<UserDialogs::Message> messages;
  int exitQuestions = 0;
};

TestState& State() {
  static TestState state;
  return state;
}

// Qt's filter syntax from the "description|pattern" form the program uses.
QString QtFilter(const QString& filter) {
  const qsizetype bar = filter.indexOf(QLatin1Char('|'));
  return bar < 0 ? filter : filter.left(bar);
}

bool TakeFileName(QString& name) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  name = s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
  return s.on;
}

}  // namespace

void UserDialogs::Inform(QWidget* parent, const char* title, const char* text) {
  {
    TestState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.on) {
      s.messages.append({QString::fromUtf8(title), QString::fromUtf8(text)});
      return;
    }
  }
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(title), QString::fromUtf8(text),
                  QMessageBox::Ok, parent);
  box.setWindowFlags(kDialogFlags | Qt::MSWindowsFixedSizeDialogHint);
  box.exec();
}

QString UserDialogs::SaveFileName(QWidget* parent, const QString& filter,
                                  const QString& defaultSuffix) {
  QString name;
  if (TakeFileName(name)) return name;
  QFileDialog dialog(parent, QString(), QString(), QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix.startsWith(QLatin1Char('.')) ? defaultSuffix.mid(1)
                                                                     : defaultSuffix);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString UserDialogs::OpenFileName(QWidget* parent, const QString& filter) {
  QString name;
  if (TakeFileName(name)) return name;
  return QFileDialog::getOpenFileName(parent, QString(), QString(), QtFilter(filter));
}

bool UserDialogs::ConfirmExit(QWidget* parent) {
  {
    TestState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.on) {
      ++s.exitQuestions;
      return s.exitAnswers.isEmpty() ? false : s.exitAnswers.dequeue();
    }
  }
  ExitConfirmation dialog(parent);
  return dialog.exec() == QDialog::Accepted;
}

void UserDialogs::SetTestMode(bool on) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  s.on = on;
  s.fileNames.clear();
  s.exitAnswers.clear();
  s.messages.clear();
  s.exitQuestions = 0;
}

bool UserDialogs::TestMode() {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  return s.on;
}

void UserDialogs::QueueFileName(const QString& name) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  s.fileNames.enqueue(name);
}

void UserDialogs::QueueExitAnswer(bool confirm) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  s.exitAnswers.enqueue(confirm);
}

QList<UserDialogs::Message> UserDialogs::TakeMessages() {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  QList<Message> out;
  out.swap(s.messages);
  return out;
}

int UserDialogs::TakeExitQuestions() {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.exitQuestions, 0);
}

}  // namespace kestrune
