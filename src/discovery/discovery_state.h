// What add-to-list learns from the first result page and the crawler threads read.
#pragma once

#include <atomic>
#include <string>

namespace kestrune {

struct DiscoveryState {
  int listKind = 0;          // 1 scid, 2 catId / category-, 3 other category address
  std::string listFilter;    // the category id or the typed address
  std::string shopHost;      // host of the shop's pages
  int totalPages = 0;        // last page number of the result pages
  std::atomic<int> pagesTaken{0};  // pages claimed by crawler threads, shared
};

}  // namespace kestrune
