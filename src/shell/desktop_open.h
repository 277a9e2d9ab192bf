// Handing a web address or a file to the desktop's default program. Tests switch the desktop
// off: requests are recorded and answered from a queue, so no browser or spreadsheet starts.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace kestrune {

class DesktopOpen {
 public:
  // Opens an http or https address in the default browser. False for any other kind of address
  // (a list file may carry anything in its address field, and a local file or a launcher handed
  // to the desktop would be run), when the desktop names no browser and when none could start.
  static bool WebAddress(const QString& address);
  // Opens a local file with the default program for its type; false when there is none.
  static bool File(const QString& nativePath);
  // Opens a local folder in the file manager; false for anything that is not a folder and when
  // no file manager could start.
  static bool Folder(const QString& nativePath);

  // Tests: nothing is started while on. Each request is recorded (web addresses as given, files
  // as file:// addresses) and answered with the next queued result, true when none is queued;
  // the address check above still applies.
  static void SetTestMode(bool on);
  static void QueueResult(bool ok);
  static QList<QUrl> TakeRequests();
};

}  // namespace kestrune
