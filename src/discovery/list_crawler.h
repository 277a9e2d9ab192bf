// The list-page crawler: five threads take page numbers from the shared counter of the
// discovery state, fetch each result page once, cut the item entries out of it and append one
// row per item the list does not hold yet. A page that cannot be read (no answer, an error
// status, no item list on it) is logged with its number, address and reason; the thread that
// finishes the last page writes one closing line, which says whether every page and every
// claimed item came, and then a line counting the items left out as already listed, if any.
// The threads end when the pages are used up, or soon after a stop is asked for: a fetch under
// way is abandoned, the rows already appended stay, and nothing more is logged.
//
//   auto crawl = StartCrawlerThreads(setup);   // returns at once
//   crawl->Wait();                             // console and tests; a window polls Finished()
//
// Everything the threads touch is owned through shared_ptr, so the caller may go away first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "discovery/discovery_state.h"
#include "engine/ports.h"
#include "http/deploy_defaults.h"

namespace kestrune {

inline constexpr int kCrawlerThreadCount = 5;

struct CrawlSetup {
  std::shared_ptr<DiscoveryState> state;
  std::shared_ptr<ItemList> itemList;
  std::shared_ptr<OperationLog> log;
  // The collection mode word (GBK), read before every page: after a switch to single-item mode
  // nothing more is fetched. Empty function: list mode.
  std::function<std::string()> modeWord;
  std::string itemHost = kDefaultItemHost;  // the rows' item addresses point here
  int fetchTimeoutSeconds = kDefaultFetchTimeoutSeconds;
  // Polled before every page and while a page is fetched; true ends the threads. Empty: never.
  std::function<bool()> stopRequested;
};

// The crawler threads of one start; lets a caller that may block wait for their end.
class CrawlerThreads {
 public:
  explicit CrawlerThreads(int threads) : running_(threads) {}
  // Blocks until every thread has ended.
  void Wait();
  // False when the threads are still running after timeout.
  bool WaitFor(std::chrono::milliseconds timeout);
  bool Finished();
  // Called by each thread as its last step.
  void ThreadEnded();

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int running_;
};

// True when the last crawl started on state read every page and at least as many rows as its
// first page claimed (when it claimed a number). Meaningful once its threads have ended.
bool CrawlWasWhole(DiscoveryState& state);

// The line that says how many rows found were left out because the list already held them.
std::string AlreadyListedLine(int rows);

// An address as a log line shows it: without a login written into it, control characters blank.
std::string LoggedAddress(std::string_view address);

// The body of crawler thread threadNumber (1..5): takes pages until none is left.
void CrawlListPages(const CrawlSetup& setup, int threadNumber);

// Starts the five threads (detached) and returns without waiting; nullptr when no thread could
// be started (then nothing runs).
std::shared_ptr<CrawlerThreads> StartCrawlerThreads(const CrawlSetup& setup,
                                                    int threads = kCrawlerThreadCount);

}  // namespace kestrune
