// A guided walk through the window against the practice marketplace that saves PNG pictures
// of each page (kestrune --sandbox --screenshots DIR), for checking the look under a display.
#pragma once

#include <string>

namespace kestrune {

class MainWindow;
namespace sandbox {
class Marketplace;
}

// Saves the pictures into folder (created when missing) and returns the program's exit status:
// 0 when every picture was saved.
int RunScreenshotTour(MainWindow& window, sandbox::Marketplace& market, const std::string& folder);

}  // namespace kestrune
