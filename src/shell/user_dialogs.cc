#include "shell/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <mutex>
#include <utility>

#include "shell/exit_confirmation.h"
#include "shell/window_flags.h"

namespace kestrune {
namespace {

struct TestState {
  std::mutex mutex;
  bool on = false;
  QQueue<QString> fileNames;
  QQueue<bool> exitAnswers;
  QQueue<bool> answers;
  QQueue<int> choices;
  QList<UserDialogs::Message> messages;
  QList<QStringList> exitWarnings;  // one entry each time the exit confirmation was asked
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

// Qt's own dialog rather than the desktop's: it speaks Chinese whatever the system's language,
// and its buttons are ours to label.
void PrepareFileDialog(QFileDialog& dialog, const QString& startFolder, const QString& accept) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!startFolder.isEmpty()) dialog.setDirectory(startFolder);
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
  dialog.setLabelText(QFileDialog::Accept, accept);
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}

QString ChosenFile(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

bool TakeFileName(QString& name) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  name = s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
  return s.on;
}

}  // namespace

void UserDialogs::Inform(QWidget* parent, const char* title, const char* text) {
  Inform(parent, title, QString::fromUtf8(text));
}

void UserDialogs::Inform(QWidget* parent, const char* title, const QString& text) {
  {
    TestState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.on) {
      s.messages.append({QString::fromUtf8(title), text});
      return;
    }
  }
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(title), text, QMessageBox::Ok,
                  parent);
  box.setWindowFlags(kDialogFlags | Qt::MSWindowsFixedSizeDialogHint);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  // Esc and Enter both close it: the one button is the default and the escape button.
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

bool UserDialogs::Ask(QWidget* parent, const char* title, const QString& text) {
  {
    TestState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.on) {
      s.messages.append({QString::fromUtf8(title), text});
      return s.answers.isEmpty() ? true : s.answers.dequeue();
    }
  }
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(title), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setWindowFlags(kDialogFlags | Qt::MSWindowsFixedSizeDialogHint);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
  box.button(QMessageBox::No)->setText(QStringLiteral("否"));
  // Enter or Escape by mistake answers "否".
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

int UserDialogs::Choose(QWidget* parent, const char* title, const QString& text,
                        const QList<const char*>& choices) {
  const int last = static_cast<int>(choices.size()) - 1;
  {
    TestState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.on) {
      s.messages.append({QString::fromUtf8(title), text});
      return s.choices.isEmpty() ? last : s.choices.dequeue();
    }
  }
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(title), text, QMessageBox::NoButton,
                  parent);
  box.setWindowFlags(kDialogFlags | Qt::MSWindowsFixedSizeDialogHint);
  QList<QPushButton*> buttons;
  for (const char* choice : choices)
    buttons.append(box.addButton(QString::fromUtf8(choice), QMessageBox::ActionRole));
  if (!buttons.isEmpty()) {
    box.setDefaultButton(buttons.last());
    box.setEscapeButton(buttons.last());
  }
  box.exec();
  const int pressed = static_cast<int>(buttons.indexOf(box.clickedButton()));
  return pressed < 0 ? last : pressed;
}

QString UserDialogs::SaveFileName(QWidget* parent, const QString& filter,
                                  const QString& defaultSuffix, const QString& startFolder,
                                  const QString& fileName) {
  QString name;
  if (TakeFileName(name)) return name;
  QFileDialog dialog(parent, QString(), QString(), QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix.startsWith(QLatin1Char('.')) ? defaultSuffix.mid(1)
                                                                     : defaultSuffix);
  PrepareFileDialog(dialog, startFolder, QStringLiteral("保存"));
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
  return ChosenFile(dialog);
}

QString UserDialogs::OpenFileName(QWidget* parent, const QString& filter,
                                  const QString& startFolder) {
  QString name;
  if (TakeFileName(name)) return name;
  QFileDialog dialog(parent, QString(), QString(), QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  PrepareFileDialog(dialog, startFolder, QStringLiteral("打开"));
  return ChosenFile(dialog);
}

bool UserDialogs::ConfirmExit(QWidget* parent, const QStringList& warnings) {
  {
    TestState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.on) {
      s.exitWarnings.append(warnings);
      return s.exitAnswers.isEmpty() ? false : s.exitAnswers.dequeue();
    }
  }
  ExitConfirmation dialog(parent, warnings);
  return dialog.exec() == QDialog::Accepted;
}

void UserDialogs::SetTestMode(bool on) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  s.on = on;
  s.fileNames.clear();
  s.exitAnswers.clear();
  s.answers.clear();
  s.choices.clear();
  s.messages.clear();
  s.exitWarnings.clear();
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

void UserDialogs::QueueChoice(int index) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  s.choices.enqueue(index);
}

void UserDialogs::QueueAnswer(bool yes) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  s.answers.enqueue(yes);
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
  return static_cast<int>(std::exchange(s.exitWarnings, {}).size());
}

QList<QStringList> UserDialogs::TakeExitWarnings() {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.exitWarnings, {});
}

}  // namespace kestrune
