// A guided walk through the window against the practice marketplace that saves PNG pictures
// of each page and dialog (kestrune --sandbox --screenshots DIR), for checking the look under a
// display.
#pragma once

#include <string>

class QWidget;

namespace kestrune {

class MainWindow;
namespace sandbox {
class Marketplace;
}

// Saves the splash as start-up shows it ("splash.png"), for StartUpOptions::splashShown.
bool SaveSplashPicture(QWidget& splash, const std::string& folder);

// Walks through the started window by its own controls and handlers, answering the real dialogs
// it opens, and saves the pictures into folder (created when missing). Returns the program's
// exit status: 0 when every picture was saved.
int RunScreenshotTour(MainWindow& window, sandbox::Marketplace& market, const std::string& folder);

}  // namespace kestrune
