// What add-to-list learns from the first result page and the crawler threads read.
// Add-to-list writes the fields under `mutex`; a crawler thread reads them under it when it takes
// a page, so a second click while a crawl runs changes what the running threads fetch next
// without a data race.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace kestrune {

struct DiscoveryState {
  std::mutex mutex;                // guards kind, filter, host and scheme, and taking a page
  int listKind = 0;                // 1 scid, 2 catId / category-, 3 other category address
  std::string listFilter;          // the category id or the typed address
  std::string shopHost;            // host of the shop's pages
  std::atomic<int> totalPages{0};  // last page number of the result pages
  std::atomic<int> pagesTaken{0};  // pages claimed by crawler threads, shared
  std::atomic<int> pagesRead{0};   // pages whose rows are in the list, for a progress display
  std::atomic<int> pagesLost{0};   // pages that could not be read (each was logged)
  std::atomic<int> rowsFound{0};   // rows the crawl found on its pages
  std::atomic<int> rowsListed{0};  // of them, rows left out because the list held their id
  // Scheme of the typed address ("http://" or "https://"); the result pages keep it.
  std::string shopScheme = "http://";
  // Under mutex: the item total the first page claims (-1 when it shows none), and which start
  // the counters belong to, so a page taken before a later click is not counted into its crawl.
  int itemTotal = -1;
  int crawl = 0;
};

}  // namespace kestrune
