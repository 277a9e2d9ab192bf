// The state of one collection run. Each run gets a fresh record (owned by shared_ptr), so the
// threads of an old run never meet a new one. The workers are detached threads that hold the
// record; the window's thread only sets flags on it and never waits for a worker.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ports.h"
#include "engine/save_location.h"
#include "http/deploy_defaults.h"
#include "openplatform/credentials.h"

namespace kestrune {

// The two settings held as copies rather than read from the settings page.
struct PackageSettingsCopies {
  std::atomic<int> pictureFailureMode{0};  // 1 keep, 2 delete, 3 retry then delete
  std::atomic<int> packageFormat{5};       // 4 or 5
};

// A fetch or download: address in, body out ("" on failure); stop polled while it runs.
using FetchFunction =
    std::function<std::string(std::string_view address, const std::function<bool()>& stop)>;

// A picture download's outcome: the bytes, or none and why (a GBK text for the log; "" when
// stopped). Made from a plain byte string too, so a download that gives no reason fits.
struct DownloadResult {
  DownloadResult() = default;
  DownloadResult(std::string b) : bytes(std::move(b)) {}  // NOLINT: implicit on purpose
  DownloadResult(std::string b, std::string why) : bytes(std::move(b)), failure(std::move(why)) {}
  std::string bytes;
  std::string failure;
};

using DownloadFunction =
    std::function<DownloadResult(std::string_view address, const std::function<bool()>& stop)>;

// What a run needs from its surroundings. Ports are called from the worker threads.
struct RunSetup {
  std::shared_ptr<ItemList> items;
  std::shared_ptr<OperationLog> log;
  std::shared_ptr<SettingsView> settings;
  std::shared_ptr<RunView> view;
  CredentialPool credentialPool;
  // The save-path box as it read at the click. The picture folder and the CSV both come from
  // it, so a box changed during the run cannot split a package across two places.
  std::string savePath;
  // pictureFailureMode and packageFormat, read at the moment of use; must outlive the run.
  const PackageSettingsCopies* settingsCopies = nullptr;
  // The deployment values the run goes by (gateway_url, tmall_host and the two time-outs).
  std::string gatewayUrl = kDefaultGatewayUrl;
  std::string tmallHost = kDefaultTmallHost;
  int fetchTimeoutSeconds = kDefaultFetchTimeoutSeconds;
  int downloadTimeoutSeconds = kDefaultDownloadTimeoutSeconds;
  // Empty members mean the real transport: FetchPage, PlainDownload, ItemGetUrl, each with the
  // values above.
  FetchFunction fetchPage;  // the gateway request: follows no redirect
  DownloadFunction download;
  std::function<std::string(std::string_view itemId, const CredentialPair& pair)> itemGetUrl;
};

// An item of the run that gave no row, with its list row as read when it was claimed.
struct FailedItem {
  int itemNumber = 0;
  ItemRow row;
};

struct CollectionRun {
  std::mutex mutex;                 // guards every field below that is not atomic
  std::condition_variable changed;  // held/stop changes, workers leaving
  int itemTotal = 0;                // N: rows in the list when the run started
  int nextItemNumber = 0;           // last item number claimed (claim: ++, then read)
  int finishedWorkers = 0;          // workers that have left their item loop normally
  std::string rows;                 // the package rows made so far
  int successCount = 0;
  int failureCount = 0;
  std::vector<FailedItem> failedItems;  // items that gave no row, in item-number order
  std::atomic<int> itemsFinished{0};  // items whose work has ended, for a progress display

  bool held = false;  // paused: workers wait at their next checkpoint
  std::atomic<bool> stopRequested{false};
  bool pauseCaptionResume = false;  // the pause button shows "继续" (window thread only)
  int runningWorkers = 0;           // threads not yet ended
  bool finished = false;            // the end step has run
  bool packageWritten = false;      // the CSV was written by the end step
  std::string packagePath;

  RunSetup setup;
  SaveLocation location;  // the picture folder's place, fixed when the run starts

  // Counts item n as failed. Every item that ends without a row comes through here.
  void AddFailedItem(int itemNumber, ItemRow row) {
    std::lock_guard<std::mutex> lock(mutex);
    auto at = std::upper_bound(
        failedItems.begin(), failedItems.end(), itemNumber,
        [](int number, const FailedItem& item) { return number < item.itemNumber; });
    failedItems.insert(at, FailedItem{itemNumber, std::move(row)});
  }
  std::vector<FailedItem> FailedItems() {
    std::lock_guard<std::mutex> lock(mutex);
    return failedItems;
  }

  // Waits while the run is held; false once it is stopped (the caller then ends at once).
  bool Checkpoint() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !held || stopRequested.load(); });
    return !stopRequested.load();
  }
};

}  // namespace kestrune
