#include "shell/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#ifdef KESTRUNE_SVG_ICONS
#include <QSvgRenderer>
#else
#include <QGuiApplication>
#endif

// The resources live in a static library: they must be registered by hand.
static void InitShellResources() { Q_INIT_RESOURCE(shell); }

namespace kestrune {
namespace {

const char* const kIconFiles[7] = {"start", "single", "list", "shop", "settings", "help", "exit"};

#ifdef KESTRUNE_SVG_ICONS
QPixmap RenderIcon(const char* name, int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/kestrune/icons/%1.svg").arg(QLatin1String(name)));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  return pixmap;
}
#else
// Drawn from the SVG at build time at the side given and twice it; the larger one serves
// screens of higher density at the same size on screen.
QPixmap RenderIcon(const char* name, int /*side*/) {
  const bool dense = qGuiApp && qGuiApp->devicePixelRatio() > 1;
  QPixmap pixmap(QStringLiteral(":/kestrune/icons/%1%2.png")
                     .arg(QLatin1String(name), dense ? QStringLiteral("@2x") : QString()));
  if (dense) pixmap.setDevicePixelRatio(2);
  return pixmap;
}
#endif

QFont TitleFont(int pixels, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Warm base colours of the banners, one per navigation item.
const QColor kBannerColours[6] = {QColor(179, 71, 24), QColor(196, 92, 32), QColor(168, 84, 30),
                                  QColor(150, 62, 26), QColor(120, 86, 60), QColor(90, 96, 110)};

}  // namespace

QPixmap NavIcon(int index) {
  static const bool registered = (InitShellResources(), true);
  (void)registered;
  if (index < 1 || index > 7) return QPixmap();
  return RenderIcon(kIconFiles[index - 1], index == 1 ? 256 : 128);
}

QPixmap BannerPicture(int index) {
  QPixmap pixmap(695, 38);
  const QColor base = kBannerColours[(index >= 1 && index <= 6) ? index - 1 : 0];
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 695, 0);
  fill.setColorAt(0, base.darker(115));
  fill.setColorAt(0.35, base.lighter(135));
  fill.setColorAt(1, QColor(250, 238, 224));
  p.fillRect(pixmap.rect(), fill);
  // Soft stripes and a glossy top edge.
  p.setPen(Qt::NoPen);
  for (int x = -40; x < 695; x += 34) {
    QPainterPath stripe;
    stripe.moveTo(x, 38);
    stripe.lineTo(x + 14, 38);
    stripe.lineTo(x + 40, 0);
    stripe.lineTo(x + 26, 0);
    stripe.closeSubpath();
    p.fillPath(stripe, QColor(255, 255, 255, 18));
  }
  QLinearGradient gloss(0, 0, 0, 19);
  gloss.setColorAt(0, QColor(255, 255, 255, 90));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRect(0, 0, 695, 19), gloss);
  // The emblem: the item's icon on a round badge, and the program's name.
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawEllipse(QRectF(8, 3, 32, 32));
  const QPixmap icon = NavIcon(index >= 1 && index <= 6 ? index : 1);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(QRectF(12, 7, 24, 24), icon, icon.rect());
  p.setPen(QColor(255, 255, 255));
  p.setFont(TitleFont(17, true));
  p.drawText(QRect(48, 0, 110, 38), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Kestrune"));
  p.setPen(QColor(0, 0, 0, 40));
  p.drawLine(0, 37, 695, 37);
  return pixmap;
}

QPixmap SplashPicture() {
  QPixmap pixmap(460, 280);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 460, 280);
  fill.setColorAt(0, QColor(179, 71, 24));
  fill.setColorAt(1, QColor(236, 146, 60));
  p.fillRect(pixmap.rect(), fill);
  QRadialGradient glow(QPointF(360, 40), 260);
  glow.setColorAt(0, QColor(255, 240, 200, 120));
  glow.setColorAt(1, QColor(255, 240, 200, 0));
  p.fillRect(pixmap.rect(), glow);
  // A fan of item cards.
  for (int i = 0; i < 4; ++i) {
    p.save();
    p.translate(330, 170);
    p.rotate(-24 + 14 * i);
    p.setPen(QPen(QColor(122, 46, 12), 2));
    p.setBrush(QColor(255, 246, 232, 230 - 25 * (3 - i)));
    p.drawRoundedRect(QRectF(-40, -70, 80, 104), 8, 8);
    p.setBrush(QColor(255, 210, 122));
    p.drawRoundedRect(QRectF(-30, -60, 60, 44), 5, 5);
    p.setPen(QPen(QColor(226, 87, 42), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-28, 0), QPointF(20, 0));
    p.drawLine(QPointF(-28, 14), QPointF(6, 14));
    p.restore();
  }
  p.setPen(Qt::white);
  p.setFont(TitleFont(40, true));
  p.drawText(QRect(28, 64, 280, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrune"));
  p.setFont(TitleFont(16, false));
  p.drawText(QRect(30, 124, 260, 28), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("宝贝采集 · 数据包生成"));
  p.setFont(TitleFont(12, false));
  p.setPen(QColor(255, 255, 255, 200));
  p.drawText(QRect(30, 236, 260, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral(KESTRUNE_VERSION_TEXT));
  return pixmap;
}

QIcon AppIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(179, 71, 24));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  p.setPen(Qt::white);
  p.setFont(TitleFont(40, true));
  p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("K"));
  return QIcon(pixmap);
}

}  // namespace kestrune
