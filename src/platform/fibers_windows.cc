#include <windows.h>

#include <memory>
#include <new>

#include "platform/fibers.h"
#include "platform/thread_end.h"

namespace kestrune {

struct Fiber {
  void* handle = nullptr;
  void (*entry)(void*) = nullptr;
  void* arg = nullptr;
};

namespace {

// A fiber record, or null when there is no memory for one; Free gives it back.
Fiber* NewRecord() {
  try {
    return std::make_unique<Fiber>().release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Free(Fiber* record) { const std::unique_ptr<Fiber> owned(record); }

// Reserved room for the deepest worker path; pages are committed as they are touched.
constexpr SIZE_T kStackReserve = SIZE_T{8} << 20;
constexpr SIZE_T kStackCommit = SIZE_T{64} << 10;

void WINAPI Start(void* parameter) {
  auto* self = static_cast<Fiber*>(parameter);
  self->entry(self->arg);
}

}  // namespace

Fiber* BeginThreadFiber() {
  // Fiber-local storage is each fiber's own, and the system empties a fiber's when the fiber is
  // deleted: the thread's list of objects to destroy at its end is made now, in the thread's
  // own fiber, so that objects first used on a fiber are destroyed with the thread.
  AtThreadEnd([](void*) {}, nullptr);
  auto* thread = NewRecord();
  if (!thread) return nullptr;
  // A thread that is a fiber already (made so by someone else) is refused: the loop's threads
  // are its own.
  thread->handle = ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
  if (!thread->handle) {
    Free(thread);
    return nullptr;
  }
  return thread;
}

void EndThreadFiber(Fiber* thread) {
  if (!thread) return;
  ConvertFiberToThread();
  Free(thread);
}

Fiber* MakeFiber(void (*entry)(void*), void* arg) {
  auto* fiber = NewRecord();
  if (!fiber) return nullptr;
  fiber->entry = entry;
  fiber->arg = arg;
  fiber->handle =
      CreateFiberEx(kStackCommit, kStackReserve, FIBER_FLAG_FLOAT_SWITCH, &Start, fiber);
  if (!fiber->handle) {
    Free(fiber);
    return nullptr;
  }
  return fiber;
}

void FreeFiber(Fiber* fiber) {
  if (!fiber) return;
  if (fiber->handle) DeleteFiber(fiber->handle);
  Free(fiber);
}

void SwitchFiber(Fiber* from, Fiber* to, bool last) {
  (void)from;
  (void)last;
  SwitchToFiber(to->handle);
}

}  // namespace kestrune
