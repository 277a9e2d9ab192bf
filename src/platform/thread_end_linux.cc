/*
 * Keeps one list of destroy calls per thread, which the list's own destructor runs from the back
 * when the thread ends.
 */
#include <utility>
#include <vector>

#include "platform/thread_end.h"

namespace kestrune {
namespace {

struct ThreadEnds {
  std::vector<std::pair<void (*)(void*), void*>> list;
  ~ThreadEnds() {
    for (auto it = list.rbegin(); it != list.rend(); ++it) it->first(it->second);
  }
};

}  // namespace

void AtThreadEnd(void (*destroy)(void*), void* object) {
  thread_local ThreadEnds ends;
  ends.list.emplace_back(destroy, object);
}

}  // namespace kestrune
