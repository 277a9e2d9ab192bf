#include "shell/completion_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "shell/desktop_open.h"
#include "shell/messages.h"
#include "shell/qt_child.h"
#include "shell/user_dialogs.h"
#include "shell/window_flags.h"

namespace kestrune {
namespace {

constexpr int kLineHeight = 24;

// A line below the four fixed ones, as wide as its text; a path too long for the screen is
// shortened in the middle, whole in its tool tip and selectable for copying.
QLabel* PathLine(QWidget* parent, const QString& line, int top, int widest) {
  const qsizetype split = line.indexOf(QStringLiteral("： "));
  const QString caption = split < 0 ? QString() : line.left(split + 2);
  const QString path = split < 0 ? line : line.mid(split + 2);
  auto* label = MakeChild<QLabel>(parent);
  const QFontMetrics metrics(label->font());
  const int room = widest - 8 - metrics.horizontalAdvance(caption);
  label->setText(caption + metrics.elidedText(path, Qt::ElideMiddle, std::max(room, 40)));
  if (!path.isEmpty()) label->setToolTip(path);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setGeometry(8, top, label->sizeHint().width() + 4, kLineHeight);
  return label;
}

}  // namespace

CompletionWindow::CompletionWindow(const std::vector<QString>& lines, const QString& packageFolder,
                                   QWidget* parent)
    : QDialog(parent, kFixedWindowFlags) {
  setObjectName(QStringLiteral("completionWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("复制完成！"));
  QScreen* screen =
      parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  const int widest = screen ? screen->availableGeometry().width() - 40 : 1000;

  auto* done = MakeChild<QLabel>(QStringLiteral("复制已经完成："), this);
  done->setGeometry(8, 8, 196, 24);
  // The counts at the form's places (the count of failed pictures is always one of them: a run
  // whose pictures failed must not look like a clean one); each further line below them.
  constexpr std::size_t kCounts = 4;
  int top = 32;
  int right = 212 - 8;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    QLabel* label = nullptr;
    if (i < kCounts) {
      label = MakeChild<QLabel>(lines[i], this);
      label->setGeometry(40, top, 500, kLineHeight);
    } else {
      label = PathLine(this, lines[i], top, widest);
      right = std::max(right, label->geometry().right());
    }
    lineLabels.push_back(label);
    top += kLineHeight;
  }
  QLabel** named[] = {&totalLabel, &succeededLabel, &failedLabel, &picturesFailedLabel};
  for (std::size_t i = 0; i < lineLabels.size() && i < std::size(named); ++i)
    *named[i] = lineLabels[i];
  // The package and the failed list come after the counts (and a comparison's counts).
  for (std::size_t i = kCounts; i < lines.size(); ++i) {
    if (!packageLabel && lines[i].startsWith(QStringLiteral("数据包： ")))
      packageLabel = lineLabels[i];
    if (!failedListLabel && lines[i].startsWith(QStringLiteral("失败列表")))
      failedListLabel = lineLabels[i];
  }
  // The buttons under the lines, at the right; the form's 212 × 148 grown to hold them.
  const int width = std::max(212, right + 8);
  top += 8;
  closeButton = MakeChild<QPushButton>(QStringLiteral("关 闭"), this);
  closeButton->setObjectName(QStringLiteral("completionClose"));
  closeButton->setGeometry(width - 8 - 72, top, 72, 26);
  closeButton->setDefault(true);
  closeButton->setFocus(Qt::OtherFocusReason);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
  if (!packageFolder.isEmpty()) {
    openFolderButton = MakeChild<QPushButton>(QStringLiteral("打开文件夹"), this);
    openFolderButton->setObjectName(QStringLiteral("openPackageFolder"));
    openFolderButton->setGeometry(width - 8 - 72 - 8 - 88, top, 88, 26);
    connect(openFolderButton, &QPushButton::clicked, this, [this, packageFolder] {
      if (!DesktopOpen::Folder(packageFolder))
        UserDialogs::Inform(this, messages::kTitleNotice, messages::kOpenFolderFailed);
    });
  }
  top += 26 + 8;
  setFixedSize(width, std::max(148, top));

  // Inside the area windows may use: above the taskbar, whichever edge it is on.
  if (screen) move(CornerPosition(screen->availableGeometry(), size()));
}

int CompletionWindow::MakeRoomLeftOfButtons(int width) {
  std::vector<QPushButton*> row;
  for (QPushButton* button : {retryButton, previewButton, openFolderButton, closeButton})
    if (button) row.push_back(button);
  int leftmost = this->width();
  for (QPushButton* button : row) leftmost = std::min(leftmost, button->x());
  // Widened where the row has no room: the buttons there keep their places at the right.
  const int grow = std::max(0, 8 + width + 8 - leftmost);
  if (grow > 0) {
    setFixedSize(this->width() + grow, height());
    for (QPushButton* button : row) button->move(button->x() + grow, button->y());
    leftmost += grow;
  }
  return leftmost - 8 - width;
}

QPushButton* CompletionWindow::AddPreviewButton() {
  if (previewButton) return previewButton;
  const int left = MakeRoomLeftOfButtons(88);
  previewButton = MakeChild<QPushButton>(QString::fromUtf8(messages::kViewPackage), this);
  previewButton->setObjectName(QStringLiteral("previewPackage"));
  previewButton->setGeometry(left, closeButton->y(), 88, 26);
  return previewButton;
}

QPushButton* CompletionWindow::OfferRetry(std::function<void()> retry) {
  if (retryButton) return retryButton;
  auto* button = MakeChild<QPushButton>(QStringLiteral("重试失败的宝贝"), this);
  button->setObjectName(QStringLiteral("retryFailed"));
  const int width = std::max(112, button->sizeHint().width());
  const int left = MakeRoomLeftOfButtons(width);
  retryButton = button;
  retryButton->setGeometry(left, closeButton->y(), width, closeButton->height());
  connect(retryButton, &QPushButton::clicked, this, [this, retry = std::move(retry)] {
    close();
    retry();
  });
  return retryButton;
}

QPoint CompletionWindow::CornerPosition(const QRect& screen, const QSize& frameSize) {
  // A window larger than the area keeps its top left corner (and its caption) inside it.
  return QPoint(std::max(screen.left(), screen.left() + screen.width() - frameSize.width() - 10),
                std::max(screen.top(), screen.top() + screen.height() - frameSize.height() - 30));
}

}  // namespace kestrune
