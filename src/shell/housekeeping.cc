#include "shell/housekeeping.h"

#include "shell/main_window.h"

namespace kestrune {

void StartHousekeeping(MainWindow&) {}

}  // namespace kestrune
