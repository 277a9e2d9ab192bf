// The custom-painted navigation bar across the top of the main window: a row of icon items
// with captions, one selected at a time, with hover, pressed and selected looks. From the
// keyboard (the bar takes the focus by Tab) the arrow keys move between the items and Enter or
// Space opens the one under the focus frame, as a click on it would.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace kestrune {

struct NavItem {
  QPixmap icon;
  QString caption;
  bool selected = false;
};

class NavigationBar : public QWidget {
  Q_OBJECT
 public:
  // Fills host (the bar's host label) completely.
  NavigationBar(QWidget* host, int itemWidth, int itemHeight, QColor textColor,
                QColor backgroundColor, bool singleSelection, bool selectFirst);

  // Called with the 1-based index of an item that has just become selected.
  void SetSelectionCallback(std::function<void(int)> callback);
  void AddItem(const QPixmap& icon, const QString& caption);
  // A vertical rule after item afterItem (1-based).
  void AddSeparator(int afterItem);
  void Repaint();
  // Makes item index (1-based) the selected one without calling the callback.
  void SetSelected(int index);

  int ItemCount() const { return static_cast<int>(items_.size()); }
  int SelectedIndex() const { return selected_; }  // 0 = none
  int HoveredIndex() const { return hovered_; }    // 0 = none
  bool Pressed() const { return pressed_; }
  const NavItem& Item(int index) const { return items_[index - 1]; }
  // Item n at left itemWidth*(n-1) + 5n, top 0.
  QRect ItemRect(int index) const;
  int SeparatorX(int afterItem) const;
  const std::vector<int>& Separators() const { return separators_; }
  // The item the keys act on (1-based): the selected one each time the bar takes the focus.
  int KeyItem() const { return keyItem_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  enum class Look { kPlain, kHovered, kSelected, kPressed };
  int ItemAtX(int x) const;
  void PaintItem(class QPainter& painter, int index);
  void PaintPanel(QPainter& painter, const QRectF& rect, Look look);
  void PaintKeyFrame(QPainter& painter, int index);
  void UpdateItem(int index);
  // What a click on item index does: it becomes the selected one, and the callback runs when it
  // was not selected before.
  void Choose(int index);

  int itemWidth_;
  int itemHeight_;
  QColor textColor_;
  QColor backgroundColor_;
  bool singleSelection_;
  bool selectFirst_;
  std::vector<NavItem> items_;
  std::vector<int> separators_;
  int hovered_ = 0;
  int selected_ = 0;
  bool pressed_ = false;
  int keyItem_ = 0;
  std::function<void(int)> callback_;
};

}  // namespace kestrune
