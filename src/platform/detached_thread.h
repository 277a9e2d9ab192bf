// Work on a thread of its own that nobody joins: the run's workers, the crawler threads, a
// request waited for with a bound.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace kestrune {
namespace detail {

// Starts run(arg) on a new thread that is detached from its start; throws std::system_error
// when no thread can be made.
void StartDetachedThread(void (*run)(void*), void* arg);

}  // namespace detail

// Runs work() on a new thread that is never joined; throws std::system_error when no thread can
// be made (work is then dropped). An exception leaving work ends the program, as with
// std::thread.
template <class Work>
void StartDetachedThread(Work&& work) {
  using Stored = std::decay_t<Work>;
  auto stored = std::make_unique<Stored>(std::forward<Work>(work));
  detail::StartDetachedThread(
      [](void* arg) noexcept {
        const std::unique_ptr<Stored> owned(static_cast<Stored*>(arg));
        (*owned)();
      },
      stored.get());
  (void)stored.release();  // the new thread owns it now
}

}  // namespace kestrune
