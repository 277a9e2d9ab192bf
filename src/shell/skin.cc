#include "shell/skin.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>

#include "shell/main_window.h"

namespace kestrune {
namespace {

// The look's own colours. Its hue sits opposite the navigation bar's orange, so the start tint
// (half a turn) brings it round to warm shades that go with the bar.
struct Look {
  QColor window = QColor::fromHsv(198, 22, 244);
  QColor base = QColor::fromHsv(198, 5, 255);
  QColor alternate = QColor::fromHsv(198, 14, 250);
  QColor button = QColor::fromHsv(198, 34, 242);
  QColor buttonTop = QColor::fromHsv(198, 12, 255);
  QColor hover = QColor::fromHsv(198, 55, 250);
  QColor border = QColor::fromHsv(198, 120, 168);
  QColor text = QColor::fromHsv(198, 80, 44);
  QColor disabledText = QColor::fromHsv(198, 25, 150);
  QColor highlight = QColor::fromHsv(198, 190, 205);
  QColor highlightText = QColor(255, 255, 255);
};

// Pop-up menu metrics: item height and the text's left inset.
constexpr int kMenuItemHeight = 22;
constexpr int kMenuTextInset = 15;

struct SkinState {
  bool installed = false;
  SkinTint tint;
  QPointer<QWidget> excluded;  // the navigation bar's host
  QPalette excludedPalette;
};

SkinState& Skin() {
  static SkinState state;
  return state;
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// A palette whose every role is set, so the application palette never flows into it.
QPalette Pinned(const QPalette& source) {
  QPalette pinned;
  for (int g = 0; g < QPalette::NColorGroups; ++g)
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto group = static_cast<QPalette::ColorGroup>(g);
      const auto role = static_cast<QPalette::ColorRole>(r);
      pinned.setBrush(group, role, source.brush(group, role));
    }
  return pinned;
}

QString Css(const QColor& c) { return c.name(QColor::HexRgb); }

QString StyleSheet(const Look& l) {
  QString s;
  s += QStringLiteral(
           "QPushButton { color: %1; border: 1px solid %2; border-radius: 3px; padding: 1px 6px;"
           " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %3, stop:1 %4); }"
           "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
           " stop:0 %3, stop:1 %5); }"
           "QPushButton:pressed { background: %5; }"
           "QPushButton:disabled { color: %6; border-color: %6; }")
           .arg(Css(l.text), Css(l.border), Css(l.buttonTop), Css(l.button), Css(l.hover),
                Css(l.disabledText));
  s += QStringLiteral(
           "QLineEdit, QPlainTextEdit, QTreeView, QTextBrowser, QComboBox, QSpinBox {"
           " border: 1px solid %1; background: %2; selection-background-color: %3; }"
           "QHeaderView::section { background: %4; border: 0; border-right: 1px solid %1;"
           " border-bottom: 1px solid %1; padding: 2px 4px; }"
           "QTabWidget::pane { border: 1px solid %1; }"
           "QTabBar::tab { background: %4; border: 1px solid %1; padding: 3px 10px; }"
           "QTabBar::tab:selected { background: %2; }"
           "QGroupBox { border: 1px solid %1; margin-top: 8px; }"
           "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }")
           .arg(Css(l.border), Css(l.base), Css(l.highlight), Css(l.button));
  s += QStringLiteral(
           "QMenu { background: %1; border: 1px solid %2; padding: 2px 0; }"
           "QMenu::item { height: %5px; padding: 0 24px 0 %6px; color: %3; }"
           "QMenu::item:selected { background: %4; color: %7; }"
           "QMenu::item:disabled { color: %8; }"
           "QMenu::separator { height: 1px; background: %2; margin: 3px 6px; }")
           .arg(Css(l.base), Css(l.border), Css(l.text), Css(l.highlight))
           .arg(kMenuItemHeight)
           .arg(kMenuTextInset)
           .arg(Css(l.highlightText), Css(l.disabledText));
  s += QStringLiteral(
           "QStatusBar { background: %1; border-top: 1px solid %2; }"
           "QProgressBar { border: 1px solid %2; background: %3; text-align: center;"
           " margin-right: 4px; max-height: 14px; }"
           "QProgressBar::chunk { background: %4; }")
           .arg(Css(l.button), Css(l.border), Css(l.base), Css(l.highlight));
  return s;
}

Look TintedLook(const SkinTint& t) {
  Look l;
  for (QColor* c : {&l.window, &l.base, &l.alternate, &l.button, &l.buttonTop, &l.hover, &l.border,
                    &l.text, &l.disabledText, &l.highlight})
    *c = TintColor(*c, t);
  return l;
}

void Apply() {
  SkinState& skin = Skin();
  const Look l = TintedLook(skin.tint);
  QPalette p = QApplication::palette();
  p.setColor(QPalette::Window, l.window);
  p.setColor(QPalette::Base, l.base);
  p.setColor(QPalette::AlternateBase, l.alternate);
  p.setColor(QPalette::Button, l.button);
  p.setColor(QPalette::WindowText, l.text);
  p.setColor(QPalette::Text, l.text);
  p.setColor(QPalette::ButtonText, l.text);
  p.setColor(QPalette::Highlight, l.highlight);
  p.setColor(QPalette::HighlightedText, l.highlightText);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, l.disabledText);
  QApplication::setPalette(p);
  qApp->setStyleSheet(StyleSheet(l));
  if (skin.excluded) skin.excluded->setPalette(skin.excludedPalette);
}

}  // namespace

QColor TintColor(const QColor& base, const SkinTint& tint) {
  int h, s, v, a;
  base.getHsv(&h, &s, &v, &a);
  if (h >= 0) h = ((h + tint.hue) % 360 + 360) % 360;
  const int sat = Clamp(tint.saturation, -100, 100);
  s = Clamp(s + s * sat / 100, 0, 255);
  const int bri = Clamp(tint.brightness, -100, 100);
  v = bri >= 0 ? v + (255 - v) * bri / 100 : v + v * bri / 100;
  return QColor::fromHsv(h, s, Clamp(v, 0, 255), a);
}

void InstallSkin(MainWindow& window) {
  SkinState& skin = Skin();
  if (auto* host = window.findChild<QLabel*>(QStringLiteral("navHost"))) {
    skin.excluded = host;
    skin.excludedPalette = Pinned(host->palette());
  }
  skin.installed = true;
  AdjustHSV(kStartTint.hue, kStartTint.saturation, kStartTint.brightness);
}

void InstallSkinStyle() {
  // One style on every system: the Windows styles draw selections their own way and leave out
  // the look's colours (a selected row showed no highlight at all). A new style also brings
  // back the system's fonts for menus, lists and headers, so the font comes after it.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  // The same kind of Chinese sans face everywhere, the first one the system has. Left to itself
  // Windows' dialog font may resolve to a face whose glyph boxes are far taller than its lines
  // (under Wine, a mathematics face), and an edit box then draws its text above its top edge.
  // Set with no widget made yet, it also replaces the system's fonts for menus and lists.
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("SimSun")});
  QApplication::setFont(font);
}

void AdjustHSV(int hue, int saturation, int brightness) {
  SkinState& skin = Skin();
  skin.tint = {hue, saturation, brightness};
  if (skin.installed) Apply();
}

SkinTint AppliedSkinTint() { return Skin().tint; }

// A release on a slider stores its value and tints with all three stored values; the start tint
// is not among them, so the first release replaces it.
void MainWindow::OnTintSliderReleased(int which) {
  AppState& state = State();
  switch (which) {
    case 1:
      state.skinHue = tintSliders_[0]->value() - 181;
      break;
    case 2:
      state.skinSaturation = tintSliders_[1]->value() - 101;
      break;
    case 3:
      state.skinBrightness = tintSliders_[2]->value() - 101;
      break;
    default:
      return;
  }
  AdjustHSV(state.skinHue, state.skinSaturation, state.skinBrightness);
}

}  // namespace kestrune
