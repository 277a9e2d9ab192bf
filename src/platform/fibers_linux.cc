#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/fibers.h"

// The sanitizers are told of every switch, or they take one stack for another.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_FIBERS_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define KESTRUNE_FIBERS_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUNE_FIBERS_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define KESTRUNE_FIBERS_TSAN 1
#endif
#endif
#ifdef KESTRUNE_FIBERS_ASAN
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef KESTRUNE_FIBERS_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace kestrune {

struct Fiber {
  ucontext_t context{};
  void* mapping = nullptr;  // the stack with its guard page below; null for the thread's fiber
  std::size_t mappingBytes = 0;
  void (*entry)(void*) = nullptr;
  void* arg = nullptr;
  // The stack as the address sanitizer knows it (the thread's own is learnt at its first switch)
  const void* stackBottom = nullptr;
  std::size_t stackBytes = 0;
  void* fakeStack = nullptr;
  void* tsanFiber = nullptr;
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

// Room enough for the deepest worker path under the sanitizers; pages are only taken from the
// system as they are touched.
constexpr std::size_t kStackBytes = std::size_t{8} << 20;

// The fiber that switched to the one now starting, for the sanitizer's note of its stack.
thread_local Fiber* switchedFrom = nullptr;

void AfterSwitch(Fiber* now) {
#ifdef KESTRUNE_FIBERS_ASAN
  Fiber* from = switchedFrom;
  const void* bottom = nullptr;
  std::size_t bytes = 0;
  __sanitizer_finish_switch_fiber(now->fakeStack, &bottom, &bytes);
  if (from && !from->mapping) {
    from->stackBottom = bottom;
    from->stackBytes = bytes;
  }
#else
  (void)now;
#endif
}

void Start(unsigned high, unsigned low) {
  auto* self = reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(high) << 32) |
                                        static_cast<std::uintptr_t>(low));
  AfterSwitch(self);
  self->entry(self->arg);
}

}  // namespace

Fiber* BeginThreadFiber() {
  auto* thread = NewRecord();
  if (!thread) return nullptr;
#ifdef KESTRUNE_FIBERS_TSAN
  thread->tsanFiber = __tsan_get_current_fiber();
#endif
  return thread;
}

void EndThreadFiber(Fiber* thread) { Free(thread); }

Fiber* MakeFiber(void (*entry)(void*), void* arg) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t bytes = kStackBytes + page;
  void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  // An overflow meets the guard page instead of another fiber's stack.
  ::mprotect(mapping, page, PROT_NONE);
  auto* fiber = NewRecord();
  if (!fiber || ::getcontext(&fiber->context) != 0) {
    Free(fiber);
    ::munmap(mapping, bytes);
    return nullptr;
  }
  fiber->mapping = mapping;
  fiber->mappingBytes = bytes;
  fiber->entry = entry;
  fiber->arg = arg;
  fiber->stackBottom = static_cast<char*>(mapping) + page;
  fiber->stackBytes = kStackBytes;
  fiber->context.uc_stack.ss_sp = static_cast<char*>(mapping) + page;
  fiber->context.uc_stack.ss_size = kStackBytes;
  fiber->context.uc_link = nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(fiber);
  // makecontext passes int arguments only: the pointer goes in two halves.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-cstyle-cast): makecontext's own signature.
  ::makecontext(&fiber->context, reinterpret_cast<void (*)()>(&Start), 2,
                static_cast<unsigned>(address >> 32), static_cast<unsigned>(address & 0xffffffffU));
#ifdef KESTRUNE_FIBERS_TSAN
  fiber->tsanFiber = __tsan_create_fiber(0);
#endif
  return fiber;
}

void FreeFiber(Fiber* fiber) {
  if (!fiber) return;
#ifdef KESTRUNE_FIBERS_TSAN
  if (fiber->tsanFiber) __tsan_destroy_fiber(fiber->tsanFiber);
#endif
  if (fiber->mapping) ::munmap(fiber->mapping, fiber->mappingBytes);
  Free(fiber);
}

void SwitchFiber(Fiber* from, Fiber* to, bool last) {
  switchedFrom = from;
#ifdef KESTRUNE_FIBERS_ASAN
  // A fiber that has ended lets the sanitizer drop its fake stack.
  __sanitizer_start_switch_fiber(last ? nullptr : &from->fakeStack, to->stackBottom,
                                 to->stackBytes);
#else
  (void)last;
#endif
#ifdef KESTRUNE_FIBERS_TSAN
  __tsan_switch_to_fiber(to->tsanFiber, 0);
#endif
  ::swapcontext(&from->context, &to->context);
  AfterSwitch(from);
}

}  // namespace kestrune
