#include "shell/desktop_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QQueue>
#include <QStandardPaths>
#include <mutex>

namespace kestrune {
namespace {

struct TestState {
  std::mutex mutex;
  bool on = false;
  QQueue<bool> results;
  QList<QUrl> requests;
};

TestState& State() {
  static TestState state;
  return state;
}

// True when the tests answer; result then holds the answer.
bool Answered(const QUrl& url, bool& result) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.on) return false;
  s.requests.append(url);
  result = s.results.isEmpty() ? true : s.results.dequeue();
  return true;
}

// Whether the desktop knows a program for a type (a file's, or "x-scheme-handler/http" for a web
// address). The opener itself only reports whether it could be launched, not whether anything
// handled the request, so ask first; when the question cannot be asked the answer is yes and
// the opener's own result decides.
bool HasDefaultProgram(const QString& type) {
  const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (query.isEmpty()) return true;
  QProcess process;
  process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(1000);
    return true;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return true;
  return !process.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool DesktopOpen::WebAddress(const QString& address) {
  const QUrl url = QUrl::fromUserInput(address.trimmed());
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return false;
  bool result = false;
  if (Answered(url, result)) return result;
  if (!HasDefaultProgram(QStringLiteral("x-scheme-handler/") + scheme)) return false;
  return QDesktopServices::openUrl(url);
}

bool DesktopOpen::File(const QString& nativePath) {
  const QUrl url = QUrl::fromLocalFile(nativePath);
  bool result = false;
  if (Answered(url, result)) return result;
  if (!HasDefaultProgram(QMimeDatabase().mimeTypeForFile(nativePath).name())) return false;
  return QDesktopServices::openUrl(url);
}

bool DesktopOpen::Folder(const QString& nativePath) {
  if (nativePath.isEmpty() || !QFileInfo(nativePath).isDir()) return false;
  return File(nativePath);  // the default program of the type "inode/directory"
}

void DesktopOpen::SetTestMode(bool on) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  s.on = on;
  s.results.clear();
  s.requests.clear();
}

void DesktopOpen::QueueResult(bool ok) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  s.results.enqueue(ok);
}

QList<QUrl> DesktopOpen::TakeRequests() {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  QList<QUrl> out;
  out.swap(s.requests);
  return out;
}

}  // namespace kestrune
