// The GUI tests run in one QApplication on the offscreen platform; message boxes, file dialogs
// and the exit confirmation take their answers from the tests.
#include <gtest/gtest.h>

#include <QApplication>

#include "http/curl_http_client.h"
#include "shell/translations.h"
#include "window_environment.h"

namespace {

// Every test starts from the same switches, whatever the one before it changed.
class FreshEnvironment : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    kestrune::WindowTestEnvironment::Reset();
    kestrune::WindowTestEnvironment::On();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kestrune::InitHttpTransport();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  kestrune::InstallChineseTranslations(app);
  kestrune::WindowTestEnvironment::On();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEnvironment);
  return RUN_ALL_TESTS();
}
