// "数据包预览" on a package of 1000 items with 5000 pictures (800 × 800 JPEG, each item's five
// files its own names, hard links to five pictures so the disk holds five), offscreen:
//   1. decoding all 5000 pictures on one thread, at full size and as the viewer's thumbnails;
//   2. opening the viewer until the table and the thumbnails of its first screen are shown;
//   3. the longest stall of the window's event loop meanwhile (a 1 ms timer's longest gap),
//      and while scrolling to the end and back.
// Prints the figures and whether 2 is within a tenth of 1 and 3 within 50 ms.
//   build-rel/bench/package_viewer [ITEMS]   (KESTRUNE_VIEWER_PICTURE=FILE.png: a picture of it)
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/item_record.h"
#include "engine/package_format.h"
#include "shell/package_viewer.h"
#include "shell/thumbnail_loader.h"
#include "shell/user_dialogs.h"
#include "text/files.h"
#include "text/md5.h"

namespace kestrune {
namespace {

// A photo-like picture: gradients and noise, so the decoder has real work.
QByteArray Picture(int seed) {
  QImage image(800, 800, QImage::Format_RGB32);
  QRandomGenerator random(static_cast<quint32>(seed));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int n = static_cast<int>(random.bounded(40));
      line[x] = qRgb((x / 4 + seed * 40 + n) % 256, (y / 4 + n) % 256, ((x + y) / 8 + n) % 256);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

// Watches the event loop: the longest gap between two ticks of a 1 ms timer.
class StallWatch {
 public:
  StallWatch() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    longest_ = 0;
    last_ = -1;
    clock_.start();
    timer_.start();
  }
  double LongestMs() const { return static_cast<double>(longest_) / 1e6; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  qint64 longest_ = 0;
};

template <typename Condition>
void ServeUntil(Condition condition) {
  while (!condition()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int Run(int items) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  const std::string csv = root + "/bench.csv";
  const std::string folder = root + "/bench";
  CreateFolder(folder);
  std::vector<std::string> originals;
  for (int i = 0; i < 5; ++i) {
    originals.push_back(folder + "/original" + std::to_string(i) + ".jpg");
    const QByteArray bytes = Picture(i);
    WriteFileBytes(originals.back(),
                   std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  std::string rows;
  std::vector<QString> files;
  for (int item = 0; item < items; ++item) {
    ItemRecord r;
    r.title = "item " + std::to_string(item);
    r.price = "12.50";
    r.num = "10";
    r.skus = ";";
    for (int p = 0; p < 5; ++p) {
      const std::string name = Md5Hex(std::to_string(item) + "/" + std::to_string(p));
      const std::string file = folder + "/" + name + ".tbi";
      std::filesystem::create_hard_link(originals[static_cast<std::size_t>(p)], file);
      files.push_back(QString::fromStdString(file));
      r.pictures += name + ":1:" + std::to_string(p) + ":|;";
    }
    rows += FormatPackageRow(r, std::to_string(100000000 + item), PackageLayout::k5X);
  }
  if (!WritePackageFile(csv, rows, PackageLayout::k5X)) return 1;

  QElapsedTimer clock;
  clock.start();
  for (const QString& file : files) {
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    if (reader.read().isNull()) return 1;
  }
  const double fullMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  clock.restart();
  for (const QString& file : files)
    if (DecodeThumbnail(file, PackageViewer::kThumbnailSide).isNull()) return 1;
  const double thumbnailsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

  StallWatch watch;
  PackageViewer viewer(nullptr, false);
  viewer.resize(1000, 700);
  viewer.show();
  QCoreApplication::processEvents();
  watch.Start();
  clock.restart();
  viewer.Open(csv);
  QTableView* table = viewer.Table();
  const auto firstScreenShown = [&] {
    if (!viewer.IsLoaded() || table->model()->rowCount() == 0) return false;
    const int first = table->rowAt(0);
    int last = table->rowAt(table->viewport()->height() - 1);
    if (last < 0) last = table->model()->rowCount() - 1;
    for (int row = first; row <= last; ++row) {
      const auto state = viewer.Thumbnails().StateOf(QString::fromStdString(
          NativePath(viewer.Pictures()[static_cast<std::size_t>(row)].mainPicture)));
      if (state != ThumbnailLoader::State::kReady) return false;
    }
    return true;
  };
  ServeUntil(firstScreenShown);
  table->viewport()->repaint();
  const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const double openStallMs = watch.LongestMs();
  // KESTRUNE_VIEWER_PICTURE=FILE.png keeps a picture of the window as it first shows.
  if (const QString picture = qEnvironmentVariable("KESTRUNE_VIEWER_PICTURE"); !picture.isEmpty())
    viewer.grab().save(picture);
  const int shownRows = table->rowAt(table->viewport()->height() - 1) - table->rowAt(0) + 1;

  // Scrolling through the whole table and back, a page at a time as fast as events allow.
  watch.Start();
  QScrollBar* bar = table->verticalScrollBar();
  for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
    bar->setValue(value);
    QCoreApplication::processEvents();
  }
  bar->setValue(0);
  ServeUntil(firstScreenShown);
  const double scrollStallMs = watch.LongestMs();

  std::printf("package: %d items, %zu pictures (800 x 800 JPEG)\n", items, files.size());
  std::printf(
      "decoding all %zu pictures on one thread: %.0f ms at full size, %.0f ms as %d-pixel "
      "thumbnails\n",
      files.size(), fullMs, thumbnailsMs, PackageViewer::kThumbnailSide);
  std::printf(
      "viewer: table and its first screen of thumbnails (%d rows) shown after %.1f ms "
      "(%.4f of the thumbnail decode of all, %.4f of the full decode)\n",
      shownRows, openMs, openMs / thumbnailsMs, openMs / fullMs);
  std::printf(
      "longest event-loop stall: %.1f ms while opening, %.1f ms while scrolling through "
      "and back\n",
      openStallMs, scrollStallMs);
  const bool within = openMs <= thumbnailsMs / 10 && std::max(openStallMs, scrollStallMs) <= 50;
  std::printf("goal (at most a tenth of the decode of all, no stall above 50 ms): %s\n",
              within ? "met" : "NOT met");
  return 0;
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kestrune::UserDialogs::SetTestMode(true);
  const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  return kestrune::Run(items);
}
