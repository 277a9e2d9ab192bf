// Message boxes, file dialogs and the exit confirmation go through here, so tests can give the
// answer a person would (the next file name, the next yes/no) and read what was said instead of
// blocking on a modal window.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace kestrune {

class UserDialogs {
 public:
  struct Message {
    QString title;
    QString text;

    bool operator==(const Message&) const = default;
  };

  // A modal message with one OK button ("确定"). Texts are UTF-8 constants of messages.h.
  static void Inform(QWidget* parent, const char* title, const char* text);
  // The same with a text put together from constants of messages.h and a path or count.
  static void Inform(QWidget* parent, const char* title, const QString& text);
  // A modal question with "是" and "否", "否" the default button; true for "是".
  static bool Ask(QWidget* parent, const char* title, const QString& text);
  // A modal question with one button per choice (UTF-8 captions), the last one the default and
  // the answer to Escape; the index of the button pressed.
  static int Choose(QWidget* parent, const char* title, const QString& text,
                    const QList<const char*>& choices);
  // Save dialog opened in startFolder with fileName filled in; the file need not exist, and one
  // that does is asked about before the dialog takes it. "" when cancelled.
  static QString SaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                              const QString& startFolder, const QString& fileName = QString());
  // Open dialog for an existing file, opened in startFolder. "" when cancelled.
  static QString OpenFileName(QWidget* parent, const QString& filter, const QString& startFolder);
  // The exit confirmation window, with the warnings (texts of messages.h, one a line) under its
  // question; true for "确 定".
  static bool ConfirmExit(QWidget* parent, const QStringList& warnings = {});

  // Tests: nothing modal is shown while on. Messages and questions are recorded; file dialogs
  // take the queued names (none queued = cancel); the exit confirmation takes the queued answers
  // (none = cancel); choices take theirs (none = the last one); questions take theirs (none = "是",
  // so a question asked again and again until it is answered "是" ends).
  static void SetTestMode(bool on);
  static bool TestMode();
  static void QueueFileName(const QString& name);
  static void QueueExitAnswer(bool confirm);
  static void QueueAnswer(bool yes);
  // The next Choose's answer (none queued: the last choice).
  static void QueueChoice(int index);
  static QList<Message> TakeMessages();
  static int TakeExitQuestions();                // how often the exit confirmation was asked
  static QList<QStringList> TakeExitWarnings();  // the warnings of each time it was asked
};

}  // namespace kestrune
