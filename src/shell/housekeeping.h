// Services that keep the long-running window comfortable.
#pragma once

namespace kestrune {

class MainWindow;

// Started once the main window is shown.
void StartHousekeeping(MainWindow& window);

}  // namespace kestrune
