// The program's own pictures: navigation icons (SVG or PNG resources), banners, the splash picture
// and the window icon, drawn at run time.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace kestrune {

// Navigation item 1..7: 256 x 256 for item 1, 128 x 128 for the others.
QPixmap NavIcon(int index);
// Banner of navigation item 1..6, 695 x 38.
QPixmap BannerPicture(int index);
// The splash picture, 460 x 280.
QPixmap SplashPicture();
// The window and tray icon.
QIcon AppIcon();

}  // namespace kestrune
