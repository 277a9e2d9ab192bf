#include "http/transfer_loop.h"

#include <curl/curl.h>

#include <deque>
#include <exception>

#include "http/curl_http_client.h"
#include "platform/fibers.h"

namespace kestrune {
namespace {

// How long the loop waits on the network at most before it asks the waits and the abandon
// functions again.
constexpr int kTurnMs = 25;

struct Work {
  enum class State { kReady, kTransfer, kWaiting, kEnded };
  std::function<void()> body;
  Fiber* fiber = nullptr;
  State state = State::kReady;
  // While kTransfer: the transfer, how it ended, and what abandons it.
  CURL* easy = nullptr;
  CURLcode code = CURLE_OK;
  const std::function<bool()>* abandon = nullptr;
  bool abandoned = false;
  // While kWaiting.
  const std::function<bool()>* ready = nullptr;
};

struct Loop {
  CURLM* multi = nullptr;
  Fiber* host = nullptr;   // the thread's own fiber, which runs the turns
  std::deque<Work> works;  // a deque: a work started by another keeps the others in place
  int current = -1;
};

thread_local Loop* running = nullptr;

Work& Current() { return running->works[static_cast<std::size_t>(running->current)]; }

void RunWork(void* arg) {
  auto* loop = static_cast<Loop*>(arg);
  Work& work = loop->works[static_cast<std::size_t>(loop->current)];
  try {
    work.body();
  } catch (...) {
    std::terminate();
  }
  work.body = nullptr;
  work.state = Work::State::kEnded;
  SwitchFiber(work.fiber, loop->host, true);
}

// Lets the loop run the others until the running work is ready again.
void YieldToLoop() {
  Work& work = Current();
  SwitchFiber(work.fiber, running->host);
}

// One turn of the network: the transfers moved on, the ended ones and the answered waits made
// ready; false when nothing became ready (the caller then waits on the network).
bool Advance(Loop& loop) {
  int still = 0;
  curl_multi_perform(loop.multi, &still);
  bool any = false;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(loop.multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    for (Work& work : loop.works)
      if (work.state == Work::State::kTransfer && work.easy == message->easy_handle) {
        work.code = message->data.result;
        work.state = Work::State::kReady;
        any = true;
      }
  }
  for (Work& work : loop.works) {
    if (work.state == Work::State::kTransfer && *work.abandon && (*work.abandon)()) {
      work.abandoned = true;
      work.code = CURLE_ABORTED_BY_CALLBACK;
      work.state = Work::State::kReady;
      any = true;
    } else if (work.state == Work::State::kWaiting && (*work.ready)()) {
      work.state = Work::State::kReady;
      any = true;
    }
  }
  return any;
}

}  // namespace

bool RunOnTransferLoop(std::vector<std::function<void()>> bodies) {
  InitHttpTransport();
  Loop loop;
  loop.multi = curl_multi_init();
  if (!loop.multi) return false;
  // Each work keeps a connection or two (the gateway, a picture server) between its requests.
  curl_multi_setopt(loop.multi, CURLMOPT_MAXCONNECTS, static_cast<long>(8 * bodies.size()));
  loop.host = BeginThreadFiber();
  bool made = loop.host != nullptr;
  for (std::size_t i = 0; made && i < bodies.size(); ++i) {
    Work& work = loop.works.emplace_back();
    work.body = std::move(bodies[i]);
    work.fiber = MakeFiber(&RunWork, &loop);
    made = work.fiber != nullptr;
  }
  if (!made) {
    for (Work& work : loop.works) FreeFiber(work.fiber);
    if (loop.host) EndThreadFiber(loop.host);
    curl_multi_cleanup(loop.multi);
    return false;
  }
  Loop* const outer = running;
  running = &loop;
  for (;;) {
    bool live = false;
    for (std::size_t i = 0; i < loop.works.size(); ++i) {
      Work& work = loop.works[i];
      if (work.state == Work::State::kReady) {
        loop.current = static_cast<int>(i);
        SwitchFiber(loop.host, work.fiber);
        loop.current = -1;
        if (work.state == Work::State::kEnded) {
          FreeFiber(work.fiber);
          work.fiber = nullptr;
        }
      }
      live = live || work.state != Work::State::kEnded;
    }
    if (!live) break;
    if (!Advance(loop)) {
      curl_multi_poll(loop.multi, nullptr, 0, kTurnMs, nullptr);
      Advance(loop);
    }
  }
  running = outer;
  EndThreadFiber(loop.host);
  curl_multi_cleanup(loop.multi);
  return true;
}

bool OnTransferLoop() { return running && running->current >= 0; }

bool StartOnTransferLoop(std::function<void()> body) {
  if (!OnTransferLoop()) return false;
  Fiber* const fiber = MakeFiber(&RunWork, running);
  if (!fiber) return false;
  Work& work = running->works.emplace_back();
  work.body = std::move(body);
  work.fiber = fiber;
  return true;
}

void WaitOnTransferLoop(const std::function<bool()>& ready) {
  if (!OnTransferLoop()) return;
  // Asked once more when the work runs again: a work that ran in between may have taken what
  // made it true.
  while (!ready()) {
    Work& work = Current();
    work.ready = &ready;
    work.state = Work::State::kWaiting;
    YieldToLoop();
    work.ready = nullptr;
  }
}

void WaitUnderLock(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   const std::function<bool()>& ready) {
  if (!OnTransferLoop()) {
    changed.wait(lock, ready);
    return;
  }
  std::mutex& mutex = *lock.mutex();
  while (!ready()) {
    lock.unlock();
    WaitOnTransferLoop([&] {
      const std::lock_guard<std::mutex> asked(mutex);
      return ready();
    });
    lock.lock();
  }
}

namespace transfer_loop {

void* Multi() { return OnTransferLoop() ? running->multi : nullptr; }

int WorkNumber() { return OnTransferLoop() ? running->current : -1; }

int Drive(void* easy, const std::function<bool()>& abandon, bool& abandoned) {
  auto* handle = static_cast<CURL*>(easy);
  if (curl_multi_add_handle(running->multi, handle) != CURLM_OK) return CURLE_FAILED_INIT;
  Work& work = Current();
  work.easy = handle;
  work.code = CURLE_OK;
  work.abandon = &abandon;
  work.abandoned = false;
  work.state = Work::State::kTransfer;
  YieldToLoop();
  curl_multi_remove_handle(running->multi, handle);
  work.easy = nullptr;
  work.abandon = nullptr;
  abandoned = work.abandoned;
  return work.code;
}

}  // namespace transfer_loop
}  // namespace kestrune
