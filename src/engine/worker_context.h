// What one worker hands to the record assembly and the picture steps: its number, the port it
// logs through, the run's settings, and the run's checkpoint that holds it while paused and
// tells it to end once stopped.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collection_run.h"
#include "engine/package_manifest.h"
#include "engine/ports.h"
#include "engine/run_settings.h"

namespace kestrune {

class PictureFetcher;

struct WorkerContext {
  int worker = 0;
  OperationLog* log = nullptr;
  const RunSettings* settings = nullptr;  // the run's; never null while a worker runs
  std::function<bool()> checkpoint;       // waits while held; false once stopped
  std::function<bool()> stopRequested;    // polled by requests under way
  DownloadFunction download;
  // Downloads the announced pictures ahead of the worker (Ahead); null downloads each picture
  // only when it is asked for, on the worker's own thread.
  PictureFetcher* fetcher = nullptr;
  std::string saveDirectory;  // ends with the separator
  std::string csvBaseName;
  // The run's count of pictures given up on (RunSnapshot::picturesFailed); null counts nothing.
  std::atomic<int>* picturesFailed = nullptr;
  // The picture files written for the item under way (full paths); null records nothing.
  std::vector<std::string>* savedPictures = nullptr;
  // Told each picture file's full path before it is written (the journal notes it, so a killed
  // run's pictures can be found again); empty tells nobody.
  std::function<void(const std::string& path)> beforePictureWrite;
  // The earlier package whose pictures may be taken instead of downloaded; null: none.
  const EarlierPackage* earlier = nullptr;
  // The description pictures saved with their bytes for the item under way, each with the
  // address it came from (the manifest keeps them); null records nothing.
  std::vector<ManifestPicture>* descriptionPictures = nullptr;

  bool Continue() const { return !checkpoint || checkpoint(); }
  // One log line (date-time text + message + CR LF) after the checkpoint; false when stopped.
  bool Log(std::string_view message) const;
  // Announces a download the worker is about to ask for: with a fetcher it starts now, beside the
  // others announced. Ask for each in the order announced.
  void Ahead(std::string_view address) const;
  // Downloads after the checkpoint (or takes the announced download); "" when stopped. A download
  // that gives no bytes logs "  图片下载失败：" + address + "（" + reason + "）" (no reason:
  // "下载失败").
  std::string Download(std::string_view address) const;
  // Writes the file straight to its name (WriteNewFileInPlace) after the checkpoint; a failed
  // write logs "  图片保存失败：" + path.
  // False only when stopped; written (when given) tells whether the file was written.
  bool SavePicture(const std::string& path, std::string_view bytes, bool* written = nullptr) const;
  // After the checkpoint: when the earlier package holds a picture of the address, its file is
  // linked (or copied) to path instead of a download, and true; false when it holds none (or
  // it cannot be had, or the run is stopped): the caller downloads as always.
  bool FromEarlier(std::string_view address, const std::string& path) const;
  // The same for a description picture, whose file is named stem + "." + its type: on true,
  // file is that name (in folder, which ends with the separator) and the picture is noted.
  bool DescriptionFromEarlier(std::string_view address, const std::string& folder,
                              std::string_view stem, std::string& file) const;
  // A description picture saved at path with the bytes of address, for the manifest.
  void NoteDescriptionPicture(std::string_view address, const std::string& path) const;
  // Counts pictures that the package lacks, or still points at remotely, because their download
  // failed. Nothing counts once the run is stopped: a stopped run reports no package.
  void CountFailedPictures(int count = 1) const {
    if (picturesFailed && count > 0 && !(stopRequested && stopRequested()))
      picturesFailed->fetch_add(count);
  }
  PackageLayout Layout() const { return settings->layout; }
  std::string PictureFolder() const { return saveDirectory + csvBaseName; }
};

}  // namespace kestrune
