#include "shell/skin.h"

#include "shell/main_window.h"

namespace kestrune {

void InstallSkin(MainWindow&) {}

void MainWindow::OnTintSliderReleased(int) {}

}  // namespace kestrune
