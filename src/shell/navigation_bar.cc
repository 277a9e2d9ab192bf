#include "shell/navigation_bar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

namespace kestrune {
namespace {

constexpr int kGap = 5;
constexpr qreal kCorner = 4.0;

QFont CaptionFont() {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

QPainterPath RoundedPath(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, kCorner, kCorner);
  return path;
}

}  // namespace

NavigationBar::NavigationBar(QWidget* host, int itemWidth, int itemHeight, QColor textColor,
                             QColor backgroundColor, bool singleSelection, bool selectFirst)
    : QWidget(host),
      itemWidth_(itemWidth),
      itemHeight_(itemHeight),
      textColor_(textColor),
      backgroundColor_(backgroundColor),
      singleSelection_(singleSelection),
      selectFirst_(selectFirst) {
  setObjectName(QStringLiteral("navigationBar"));
  setGeometry(0, 0, host->width(), host->height());
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Reached by Tab only: a click chooses an item and leaves the focus where that item puts it.
  setFocusPolicy(Qt::TabFocus);
}

void NavigationBar::SetSelectionCallback(std::function<void(int)> callback) {
  callback_ = std::move(callback);
}

void NavigationBar::AddItem(const QPixmap& icon, const QString& caption) {
  items_.push_back({icon, caption, false});
  if (selectFirst_ && items_.size() == 1) {
    items_[0].selected = true;
    selected_ = 1;  // preselected: no callback for it
  }
  update();
}

void NavigationBar::AddSeparator(int afterItem) {
  separators_.push_back(afterItem);
  update();
}

void NavigationBar::Repaint() { repaint(); }

QRect NavigationBar::ItemRect(int index) const {
  return QRect(itemWidth_ * (index - 1) + kGap * index, 0, itemWidth_, itemHeight_);
}

int NavigationBar::SeparatorX(int afterItem) const {
  return itemWidth_ * afterItem + kGap * afterItem + 2;
}

int NavigationBar::ItemAtX(int x) const {
  for (int i = 1; i <= ItemCount(); ++i) {
    const QRect r = ItemRect(i);
    if (x >= r.left() && x < r.left() + r.width()) return i;
  }
  return 0;
}

void NavigationBar::UpdateItem(int index) {
  if (index > 0) update(ItemRect(index).adjusted(-2, 0, 2, 2));
}

void NavigationBar::mouseMoveEvent(QMouseEvent* event) {
  const int now = ItemAtX(static_cast<int>(event->position().x()));
  if (now != hovered_) {
    const int old = hovered_;
    hovered_ = now;
    UpdateItem(old);
    UpdateItem(now);
  }
}

void NavigationBar::leaveEvent(QEvent*) {
  if (hovered_ != 0) {
    const int old = hovered_;
    hovered_ = 0;
    pressed_ = false;
    UpdateItem(old);
  }
}

void NavigationBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  hovered_ = ItemAtX(static_cast<int>(event->position().x()));
  pressed_ = true;
  UpdateItem(hovered_);
}

void NavigationBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = false;
  const int index = ItemAtX(static_cast<int>(event->position().x()));
  if (index == 0) {
    UpdateItem(hovered_);
    return;
  }
  Choose(index);
}

void NavigationBar::Choose(int index) {
  if (index < 1 || index > ItemCount()) return;
  const bool wasSelected = items_[index - 1].selected;
  SetSelected(index);
  if (!wasSelected && callback_) callback_(index);
}

void NavigationBar::keyPressEvent(QKeyEvent* event) {
  if (ItemCount() == 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int before = keyItem_;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      keyItem_ = std::max(1, keyItem_ - 1);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      keyItem_ = std::min(ItemCount(), keyItem_ + 1);
      break;
    case Qt::Key_Home:
      keyItem_ = 1;
      break;
    case Qt::Key_End:
      keyItem_ = ItemCount();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (!event->isAutoRepeat()) Choose(keyItem_);
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  UpdateItem(before);
  UpdateItem(keyItem_);
}

void NavigationBar::focusInEvent(QFocusEvent* event) {
  keyItem_ = selected_ > 0 ? selected_ : 1;
  update();
  QWidget::focusInEvent(event);
}

void NavigationBar::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void NavigationBar::SetSelected(int index) {
  if (index < 1 || index > ItemCount()) return;
  if (singleSelection_) {
    for (int i = 1; i <= ItemCount(); ++i) {
      if (i != index && items_[i - 1].selected) {
        items_[i - 1].selected = false;
        UpdateItem(i);
      }
    }
  }
  items_[index - 1].selected = true;
  selected_ = index;
  UpdateItem(index);
}

void NavigationBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), backgroundColor_);
  for (int i = 1; i <= ItemCount(); ++i) PaintItem(painter, i);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QColor(0, 0, 0, 80));
  for (int after : separators_) {
    const int x = SeparatorX(after);
    painter.drawLine(x, 4, x, 58);
  }
}

void NavigationBar::PaintPanel(QPainter& painter, const QRectF& rect, Look look) {
  if (look == Look::kPlain) return;
  const QRectF outer = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  const QRectF inner = rect.adjusted(1.5, 1.5, -1.5, -1.5);
  const qreal middle = rect.top() + rect.height() / 2;

  painter.save();
  painter.setClipPath(RoundedPath(inner));
  if (look == Look::kHovered) {
    QLinearGradient fill(0, rect.top(), 0, middle);
    fill.setColorAt(0, QColor(255, 255, 255, 120));
    fill.setColorAt(1, QColor(255, 255, 255, 40));
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), middle - rect.top()), fill);
    // A soft glow rising from the middle of the bottom edge.
    const QPointF centre(rect.center().x(), rect.bottom());
    QRadialGradient glow(centre, rect.width() * 0.55);
    glow.setColorAt(0, QColor(255, 255, 255, 150));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(rect, glow);
  } else if (look == Look::kSelected) {
    QLinearGradient fill(0, rect.top(), 0, middle);
    fill.setColorAt(0, QColor(255, 255, 255, 100));
    fill.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), middle - rect.top()), fill);
  } else {
    QLinearGradient fill(0, rect.top(), 0, rect.bottom());
    fill.setColorAt(0, QColor(255, 255, 255, 0));
    fill.setColorAt(1, QColor(255, 255, 255, 100));
    painter.fillRect(rect, fill);
  }
  painter.restore();

  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
  painter.drawPath(RoundedPath(outer));
  painter.setPen(QPen(QColor(255, 255, 255, look == Look::kHovered ? 170 : 80), 1));
  painter.drawPath(RoundedPath(inner));
}

void NavigationBar::PaintItem(QPainter& painter, int index) {
  const NavItem& item = items_[index - 1];
  const QRectF r = ItemRect(index);
  Look look = Look::kPlain;
  if (pressed_ && index == hovered_)
    look = Look::kPressed;
  else if (item.selected)
    look = Look::kSelected;
  else if (index == hovered_)
    look = Look::kHovered;
  PaintPanel(painter, r, look);

  if (item.caption.isEmpty()) {
    const qreal side = 0.7 * std::min(itemWidth_, itemHeight_);
    const QRectF icon(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side,
                      side);
    if (!item.icon.isNull()) painter.drawPixmap(icon, item.icon, item.icon.rect());
    PaintKeyFrame(painter, index);
    return;
  }
  const qreal side = 0.8 * (itemHeight_ - 13);
  const qreal top = r.top() + 0.05 * itemHeight_;
  const QRectF icon(r.left() + (r.width() - side) / 2, top, side, side);
  if (!item.icon.isNull()) painter.drawPixmap(icon, item.icon, item.icon.rect());
  painter.setFont(CaptionFont());
  painter.setPen(textColor_);
  const QRectF caption(r.left(), top + side + 2, itemWidth_, 22);
  painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, item.caption);
  PaintKeyFrame(painter, index);
}

void NavigationBar::PaintKeyFrame(QPainter& painter, int index) {
  if (!hasFocus() || index != keyItem_) return;
  // A dotted frame inside the item: where Enter goes, whatever the item's look.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(textColor_, 1, Qt::DotLine));
  painter.drawRect(QRectF(ItemRect(index)).adjusted(3, 3, -4, -4));
  painter.restore();
}

}  // namespace kestrune
