#include "engine/picture_fetcher.h"

#include <algorithm>
#include <utility>

#include "http/transfer_loop.h"

namespace kestrune {

PictureFetcher::PictureFetcher(DownloadFunction download, std::function<bool()> stop,
                               std::function<bool()> mayStart, int parallel)
    : download_(std::move(download)),
      stop_(std::move(stop)),
      mayStart_(std::move(mayStart)),
      parallel_(std::clamp(parallel, 1, kMaxParallelPictures)) {
  // A worker on a transfer loop has its downloads made by works of the same loop (they run only
  // once this worker lets the loop run, so they are counted as they are started).
  for (int i = 0; i < parallel_ && OnTransferLoop(); ++i)
    if (StartOnTransferLoop([this] {
          Run();
          const std::lock_guard<std::mutex> lock(mutex_);
          --loopWorks_;
        }))
      ++loopWorks_;
  if (loopWorks_ > 0) return;
  threads_.reserve(static_cast<std::size_t>(parallel_));
  for (int i = 0; i < parallel_; ++i) threads_.emplace_back([this] { Run(); });
}

PictureFetcher::~PictureFetcher() {
  std::unique_lock<std::mutex> lock(mutex_);
  ending_ = true;
  entries_.clear();  // a running one is kept by its thread until it ends
  changed_.notify_all();
  if (threads_.empty()) {
    WaitUnderLock(lock, changed_, [this] { return loopWorks_ == 0; });
    return;
  }
  lock.unlock();
  for (std::thread& t : threads_) t.join();
}

std::shared_ptr<PictureFetcher::Entry> PictureFetcher::NextToStart() {
  for (const std::shared_ptr<Entry>& e : entries_)
    if (!e->started && e->wanted) return e;
  if (held_ >= parallel_) return nullptr;
  for (const std::shared_ptr<Entry>& e : entries_)
    if (!e->started) return e;
  return nullptr;
}

void PictureFetcher::Run() {
  for (;;) {
    std::shared_ptr<Entry> e;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      WaitUnderLock(lock, changed_, [&] { return ending_ || (e = NextToStart()) != nullptr; });
      if (ending_) return;
      e->started = true;
      ++held_;
    }
    DownloadResult result;
    if (!mayStart_ || mayStart_()) result = download_(e->address, stop_);
    std::lock_guard<std::mutex> lock(mutex_);
    e->result = std::move(result);
    e->finished = true;
    if (e->forgotten) --held_;
    changed_.notify_all();
  }
}

void PictureFetcher::Ahead(std::string_view address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto e = std::make_shared<Entry>();
  e->address = address;
  entries_.push_back(std::move(e));
  changed_.notify_all();
}

DownloadResult PictureFetcher::Take(std::string_view address) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto at = std::find_if(entries_.begin(), entries_.end(),
                         [&](const std::shared_ptr<Entry>& e) { return e->address == address; });
  if (at == entries_.end()) {
    auto e = std::make_shared<Entry>();
    e->address = address;
    entries_.push_front(std::move(e));
    at = entries_.begin();
  }
  const std::shared_ptr<Entry> e = *at;
  e->wanted = true;
  changed_.notify_all();
  WaitUnderLock(lock, changed_, [&] { return e->finished; });
  entries_.erase(std::find(entries_.begin(), entries_.end(), e));
  --held_;
  changed_.notify_all();
  return std::move(e->result);
}

void PictureFetcher::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::shared_ptr<Entry>& e : entries_) {
    if (e->finished) {
      --held_;
    } else if (e->started) {
      e->forgotten = true;
    }
  }
  entries_.clear();
  changed_.notify_all();
}

}  // namespace kestrune
