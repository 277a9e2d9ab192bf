#include "shell/thumbnail_loader.h"

#include <QFile>
#include <QImageReader>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace kestrune {

struct ThumbnailLoader::Inbox {
  std::mutex mutex;
  // A null image for a file that holds no picture; skipped: dropped before it was begun.
  struct Arrival {
    QString path;
    QImage image;
    bool skipped = false;
  };
  std::vector<Arrival> arrivals;
  std::atomic<int> generation{0};
};

QImage DecodeThumbnail(const QString& nativePath, int side) {
  QFile file(nativePath);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&file);
  // The name says ".tbi" whatever the bytes are: the format comes from the bytes alone.
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > side || size.height() > side))
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (!image.isNull() && (image.width() > side || image.height() > side))
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

ThumbnailLoader::ThumbnailLoader(int side, QObject* parent)
    : QObject(parent), side_(side), inbox_(std::make_shared<Inbox>()) {
  pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
  // Results are taken in batches: the window's cost follows the tick, not the decoders' pace.
  poll_.setInterval(30);
  connect(&poll_, &QTimer::timeout, this, &ThumbnailLoader::TakeArrivals);
}

ThumbnailLoader::~ThumbnailLoader() {
  pool_.clear();
  inbox_->generation.fetch_add(1);
  pool_.waitForDone();
}

ThumbnailLoader::State ThumbnailLoader::StateOf(const QString& nativePath) const {
  if (ready_.contains(nativePath)) return State::kReady;
  if (failed_.contains(nativePath)) return State::kFailed;
  if (queued_.contains(nativePath)) return State::kQueued;
  return State::kNone;
}

QPixmap ThumbnailLoader::Thumbnail(const QString& nativePath) const {
  return ready_.value(nativePath);
}

void ThumbnailLoader::Request(const QString& nativePath) {
  if (nativePath.isEmpty() || StateOf(nativePath) != State::kNone) return;
  const int generation = inbox_->generation.load();
  queued_.insert(nativePath, generation);
  pool_.start([inbox = inbox_, nativePath, generation, side = side_] {
    Inbox::Arrival arrival{nativePath, QImage(), inbox->generation.load() != generation};
    if (!arrival.skipped) arrival.image = DecodeThumbnail(nativePath, side);
    const std::lock_guard lock(inbox->mutex);
    inbox->arrivals.push_back(std::move(arrival));
  });
  if (!poll_.isActive()) poll_.start();
}

void ThumbnailLoader::DropQueued() {
  if (queued_.isEmpty()) return;
  // Jobs not begun yet see the new generation and come back at once, skipped.
  inbox_->generation.fetch_add(1);
}

void ThumbnailLoader::TakeArrivals() {
  std::vector<Inbox::Arrival> arrivals;
  {
    const std::lock_guard lock(inbox_->mutex);
    arrivals.swap(inbox_->arrivals);
  }
  QStringList done;
  for (Inbox::Arrival& arrival : arrivals) {
    queued_.remove(arrival.path);
    // A skipped one is named too: its row is painted again, and asks again if it is in sight.
    if (!arrival.skipped) {
      // Pixmaps are made here, on the window's thread.
      if (arrival.image.isNull())
        failed_.insert(arrival.path, true);
      else
        ready_.insert(arrival.path, QPixmap::fromImage(arrival.image));
    }
    done << arrival.path;
  }
  if (queued_.isEmpty()) poll_.stop();
  if (!done.isEmpty()) emit Arrived(done);
}

}  // namespace kestrune
