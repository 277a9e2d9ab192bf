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
  const DWORD slot = EndsSlot();
  if (slot == FLS_OUT_OF_INDEXES) return;  // the object then lives as long as the process
  auto* ends = static_cast<ThreadEnds*>(FlsGetValue(slot));
  if (!ends) {
    auto made = std::make_unique<ThreadEnds>();
    if (!FlsSetValue(slot, made.get())) return;  // as above
    ends = made.release();  // the thread's slot owns it now: RunThreadEnds frees it
  }
  ends->emplace_back(destroy, object);
}

}  // namespace kestrune
