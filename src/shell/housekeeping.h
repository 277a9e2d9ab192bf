// Services that keep the long-running window comfortable: every three seconds the process hands
// the heap memory it has freed back to the system, so a program left open all day stays small.
#pragma once

#include "platform/process.h"

namespace kestrune {

class MainWindow;

inline constexpr int kMemoryTrimIntervalMs = 3000;

// Started once the main window is shown; runs until the window goes. A second call does nothing.
void StartHousekeeping(MainWindow& window);

}  // namespace kestrune
