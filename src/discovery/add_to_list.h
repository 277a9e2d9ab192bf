// "添加到列表": turns the typed address into rows of the item list. In single-item mode the item
// page is fetched and one row appended; in shop and list modes the first result page is read,
// the discovery state set and the five crawler threads started (not waited for). An item whose
// id the list already holds is never appended again; a log line counts those left out.
//
// Runs on the caller's thread and fetches there; a window thread passes a waitHook that keeps
// its events going while a fetch waits. Every outcome is reported as log lines: an address whose
// page cannot be read (no connection, time-out, refused certificate, error status) names its host
// and the reason; one that does not fit its mode, or whose page lacks what it must hold, gets the
// "地址输入不正确" lines.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "discovery/address_rules.h"
#include "discovery/discovery_state.h"
#include "discovery/list_crawler.h"
#include "engine/ports.h"

namespace kestrune {

struct AddToListParams {
  std::string address;   // the address box text (GBK), as typed
  std::string modeWord;  // the collection mode word at the click (GBK); "" = none chosen
  ItemHosts hosts;       // the two item hosts, which are never shops
  int fetchTimeoutSeconds = kDefaultFetchTimeoutSeconds;
  std::function<void()> waitHook;  // called while a fetch waits (window events)
  // Read by the crawler threads before every page; empty: the mode stays modeWord.
  std::function<std::string()> liveModeWord;
  // Polled by every fetch and by the crawler threads; true abandons the fetch under way and
  // ends the crawl, keeping the rows added so far. Empty: never.
  std::function<bool()> stopRequested;
};

struct AddToListPorts {
  std::shared_ptr<ItemList> itemList;
  std::shared_ptr<OperationLog> log;
};

enum class AddToListOutcome {
  kNothing,        // blank address, no mode chosen, or stopped while fetching: nothing logged
  kRowAdded,       // single item appended
  kAlreadyListed,  // single item: the list holds its id already; nothing appended, one line logged
  kCrawlStarted,   // crawler threads running; see AddToListResult::crawl
  kFailed,         // one failure line was logged, the list is unchanged
};

struct AddToListResult {
  AddToListOutcome outcome = AddToListOutcome::kNothing;
  std::shared_ptr<CrawlerThreads> crawl;  // set with kCrawlStarted
};

AddToListResult AddToList(const AddToListParams& params, const AddToListPorts& ports,
                          const std::shared_ptr<DiscoveryState>& state);

}  // namespace kestrune
