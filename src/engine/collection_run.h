// The state of one collection run. Each run gets a fresh record (owned by shared_ptr), so the
// threads of an old run never meet a new one.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace kestrune {

struct CollectionRun {
  std::mutex mutex;          // guards the three compound steps below
  int itemTotal = 0;         // N: rows in the list when the run started
  int nextItemNumber = 0;    // last item number claimed (claim: ++, then read)
  int finishedWorkers = 0;   // workers that have ended
  std::string rows;          // the package rows made so far
  int successCount = 0;
  int failureCount = 0;
};

// The two settings held as copies rather than read from the settings page.
struct PackageSettingsCopies {
  std::atomic<int> pictureFailureMode{0};  // 1 keep, 2 delete, 3 retry then delete
  std::atomic<int> packageFormat{5};       // 4 or 5
};

}  // namespace kestrune
