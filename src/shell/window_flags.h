// Title-bar buttons of the program's windows. Without CustomizeWindowHint the window manager is
// asked for every button, so a fixed-size window would offer a maximize button that does nothing
// and a message box would offer to be minimized on its own.
#pragma once

#include <Qt>

namespace kestrune {

// Fixed-size top-level windows (the main window, the completion window): minimize and close.
inline constexpr Qt::WindowFlags kFixedWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The main window: resizable and maximisable besides.
inline constexpr Qt::WindowFlags kMainWindowFlags =
    kFixedWindowFlags | Qt::WindowMaximizeButtonHint;

// Message boxes and the exit confirmation: close only.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;

}  // namespace kestrune
