// The window skin: a built-in look of our own (palette and style sheet) laid over the whole
// program, and a hue/saturation/brightness tint of it. The navigation bar paints its own colours
// and is left out.
#pragma once

#include <QColor>

namespace kestrune {

class MainWindow;

struct SkinTint {
  int hue = 0;         // degrees added to every colour's hue, -180..180
  int saturation = 0;  // percent, -100..100: -100 grey, 100 twice as saturated
  int brightness = 0;  // percent, -100..100: -100 black, 100 white
  bool operator==(const SkinTint&) const = default;
};

// The tint the look gets at start-up; it is not stored in the application state.
inline constexpr SkinTint kStartTint{180, -14, 10};

// Skins the main window at start-up (before the splash opens): attaches the look, sets the
// menu metrics and the start tint, and leaves the navigation bar's host out.
void InstallSkin(MainWindow& window);

// The look's style (Fusion, on every system) and font for the whole program; called once
// before the first widget is made.
void InstallSkinStyle();

// Tints the look; each call starts again from the built-in colours. Before InstallSkin only the
// tint is remembered.
void AdjustHSV(int hue, int saturation, int brightness);

// The last tint sent, for the tests.
SkinTint AppliedSkinTint();

// One colour of the look under a tint.
QColor TintColor(const QColor& base, const SkinTint& tint);

}  // namespace kestrune
