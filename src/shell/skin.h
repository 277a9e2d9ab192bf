// The window skin and its tint.
#pragma once

namespace kestrune {

class MainWindow;

// Skins the main window at start-up (before the splash opens).
void InstallSkin(MainWindow& window);

}  // namespace kestrune
