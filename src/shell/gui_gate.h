// How worker and crawler threads reach widgets: every call runs on the window's thread and the
// caller waits for it (a blocking queued call), or runs at once when the caller is already on
// that thread. When the window has gone, calls do nothing and give the fallback, so a late
// thread never touches a destroyed widget.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <utility>

namespace kestrune {

class GuiGate : public QObject {
 public:
  // Lives on the calling (window) thread; freed there once the last holder lets go.
  static std::shared_ptr<GuiGate> Create() {
    return std::shared_ptr<GuiGate>(new GuiGate, [](GuiGate* gate) {
      std::unique_ptr<GuiGate> owned(gate);
      if (QThread::currentThread() != owned->thread()) owned.release()->deleteLater();
    });
  }

  // Window thread only: from now on calls are dropped (a closed gate answers at once).
  void Close() { open_ = false; }

  template <typename R, typename F>
  R Call(F&& f, R fallback) {
    R result = std::move(fallback);
    Run([&] { result = f(); });
    return result;
  }

  template <typename F>
  void Run(F&& f) {
    if (QThread::currentThread() == thread()) {
      if (open_) f();
      return;
    }
    if (!open_ || !QCoreApplication::instance()) return;
    // The queue and the wait already order the two threads, but inside Qt, where the thread
    // checker cannot see it; this handoff states that order in code it does see.
    std::atomic<bool> handoff{false};
    handoff.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(
        this,
        [&] {
          (void)handoff.load(std::memory_order_acquire);
          if (open_) f();
          handoff.store(false, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    (void)handoff.load(std::memory_order_acquire);
  }

 private:
  GuiGate() = default;
  std::atomic<bool> open_{true};  // written on the window thread only
};

}  // namespace kestrune
