// Small pictures of picture files, decoded off the window's thread: a capped pool decodes each
// file once, by its content (a package's pictures are ".tbi" files whatever their format), at
// the size asked, and the window takes the results in batches on a timer, never waiting for a
// decode. Only what is asked for is decoded; DropQueued forgets what was asked but not begun
// (the view scrolled on), so it is asked again once it is painted again.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace kestrune {

// The picture in the file, decoded to fit side × side (decoders that can, such as JPEG's, yield
// the small picture directly); a null image when the file holds no picture Qt can read.
QImage DecodeThumbnail(const QString& nativePath, int side);

class ThumbnailLoader : public QObject {
  Q_OBJECT
 public:
  explicit ThumbnailLoader(int side, QObject* parent = nullptr);
  ~ThumbnailLoader() override;

  enum class State { kNone, kQueued, kReady, kFailed };
  State StateOf(const QString& nativePath) const;
  // The thumbnail once decoded; null otherwise.
  QPixmap Thumbnail(const QString& nativePath) const;
  // Queues the file unless it is queued or done already.
  void Request(const QString& nativePath);
  void DropQueued();
  // Decodes asked for and not arrived yet.
  int Pending() const { return static_cast<int>(queued_.size()); }

 signals:
  // The files whose thumbnails (or failures) arrived since the last signal.
  void Arrived(const QStringList& nativePaths);

 private:
  struct Inbox;
  void TakeArrivals();

  int side_;
  std::shared_ptr<Inbox> inbox_;
  QThreadPool pool_;
  QTimer poll_;
  QHash<QString, QPixmap> ready_;
  QHash<QString, bool> failed_;
  QHash<QString, int> queued_;  // the generation each was queued in
};

}  // namespace kestrune
