// The GUI tests run in one QApplication on the offscreen platform; message boxes, file dialogs
// and the exit confirmation take their answers from the tests.
#include <gtest/gtest.h>

#include <QApplication>

#include "http/curl_http_client.h"
#include "shell/translations.h"
#include "shell/user_dialogs.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kestrune::InitHttpTransport();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  kestrune::InstallChineseTranslations(app);
  kestrune::UserDialogs::SetTestMode(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
