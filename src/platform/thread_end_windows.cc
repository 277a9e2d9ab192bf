#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/thread_end.h"

namespace kestrune {
namespace {

using ThreadEnds = std::vector<std::pair<void (*)(void*), void*>>;

// The system calls this with the thread's list when the thread ends.
void WINAPI RunThreadEnds(void* data) {
  const std::unique_ptr<ThreadEnds> ends(static_cast<ThreadEnds*>(data));
  if (!ends) return;
  for (auto it = ends->rbegin(); it != ends->rend(); ++it) it->first(it->second);
}

DWORD EndsSlot() {
  static const DWORD slot = FlsAlloc(RunThreadEnds);
  return slot;
}

}  // namespace

void AtThreadEnd(void (*destroy)(void*), void* object) {
  // The list is found through the thread's own storage, not the fiber's: a fiber of the
  // thread (platform/fibers) adds to the thread's list, which the thread fiber's slot holds, so
  // what it registers lives until the thread ends, as the thread-wide pointer to it does, and
  // not only until the fiber is deleted. BeginThreadFiber makes the list before any fiber.
  thread_local ThreadEnds* threadList = nullptr;
  if (!threadList) {
    const DWORD slot = EndsSlot();
    if (slot == FLS_OUT_OF_INDEXES) return;  // the object then lives as long as the process
    auto made = std::make_unique<ThreadEnds>();
    if (!FlsSetValue(slot, made.get())) return;  // as above
    threadList = made.release();  // the thread's slot owns it now: RunThreadEnds frees it
  }
  threadList->emplace_back(destroy, object);
}

}  // namespace kestrune
