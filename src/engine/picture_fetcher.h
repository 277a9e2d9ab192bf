// A worker's pictures downloaded ahead of it: the worker announces the addresses it is about to
// download (Ahead) and then downloads them one by one as before (Take); the downloads themselves
// run on the fetcher's own threads, up to its parallel count at once, so an item's pictures cost
// about one round trip per parallel count instead of one each. Nothing but the bytes comes back:
// the worker still logs, names and writes every picture itself, in its own order, so the package
// and the log are the same whatever the count. For a worker on a transfer loop the downloads
// are works of the same loop, and a wait for a picture lets the loop's other works run.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/collection_run.h"
#include "engine/run_settings.h"

namespace kestrune {

class PictureFetcher {
 public:
  // parallel threads (clamped to 1..kMaxParallelPictures) download with download, each asking
  // stop while its transfer runs. mayStart is asked before each download begins: it waits while
  // the run is held and gives false once the run is stopped (the download then gives nothing).
  PictureFetcher(DownloadFunction download, std::function<bool()> stop,
                 std::function<bool()> mayStart, int parallel);
  // Drops what is queued and waits for the downloads under way (a stopped run's end them within
  // the transport's abandon bound).
  ~PictureFetcher();
  PictureFetcher(const PictureFetcher&) = delete;
  PictureFetcher& operator=(const PictureFetcher&) = delete;

  // Queues address to be downloaded ahead; the queue is worked in order, and at most the
  // parallel count of pictures is downloaded or kept waiting to be taken at once.
  void Ahead(std::string_view address);
  // The oldest queued download of address, waited for; one that was not queued (a retry) is
  // downloaded now, ahead of the queue.
  DownloadResult Take(std::string_view address);
  // Forgets every download not taken (the item is over): queued ones are dropped, finished ones
  // freed, running ones freed once they end.
  void Drop();

 private:
  struct Entry {
    std::string address;
    bool started = false;
    bool finished = false;
    bool wanted = false;     // the worker waits for it: started even over the bound
    bool forgotten = false;  // dropped while it ran
    DownloadResult result;
  };
  void Run();
  // The entry a thread may start now, or null; under mutex_.
  std::shared_ptr<Entry> NextToStart();

  DownloadFunction download_;
  std::function<bool()> stop_;
  std::function<bool()> mayStart_;
  int parallel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Entry>> entries_;  // in queue order; running forgotten ones apart
  int held_ = 0;                                // started and not yet taken or forgotten
  // Made on a worker of a transfer loop: the downloads are works of the same loop instead of
  // threads (loopWorks_ of them still running); on a loop every wait lets the loop run.
  int loopWorks_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kestrune
