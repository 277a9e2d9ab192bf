// With MinGW's posix threads, std::thread(...).detach() races with a thread that has already
// ended: the detach hands the thread's record back to the thread library's pool while the ended
// thread's own exit hook, run later under the loader lock, still uses it; a thread started next
// then gets the same record, and one of the two runs the other's work (the other's never runs:
// a worker that never starts, a freed object freed twice). A thread made detached never takes
// that path: its record goes back once, by the thread itself, before its exit hook runs.
#include <pthread.h>

#include <memory>
#include <system_error>

#include "platform/detached_thread.h"

namespace kestrune::detail {
namespace {

struct Start {
  void (*run)(void*);
  void* arg;
};

void* RunStart(void* data) {
  const Start start = *std::unique_ptr<Start>(static_cast<Start*>(data));
  start.run(start.arg);
  return nullptr;
}

}  // namespace

void StartDetachedThread(void (*run)(void*), void* arg) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0) {
    error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (error == 0) {
      auto start = std::make_unique<Start>(Start{run, arg});
      pthread_t thread;
      error = pthread_create(&thread, &attributes, RunStart, start.get());
      if (error == 0) (void)start.release();  // the new thread owns it now
    }
    pthread_attr_destroy(&attributes);
  }
  if (error != 0) throw std::system_error(error, std::generic_category(), "thread");
}

}  // namespace kestrune::detail
