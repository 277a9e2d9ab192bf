// Strands of work that take turns on one thread. Each fiber has a stack of its own and gives the
// thread to another only where it says so (SwitchFiber), so a switch costs no visit to the
// system's scheduler. The transfer loop runs a run's workers this way.
//
//   Fiber* self = BeginThreadFiber();          // once, on the thread that hosts the fibers
//   Fiber* f = MakeFiber(entry, arg);          // entry(arg) runs at the first switch to f
//   SwitchFiber(self, f);                      // back here when f switches to self
//   FreeFiber(f);                              // once f has switched away for the last time
//   EndThreadFiber(self);
#pragma once

namespace kestrune {

struct Fiber;

// Makes the calling thread a host of fibers and gives the fiber that stands for the thread
// itself; null when the system refuses.
Fiber* BeginThreadFiber();
// The thread is an ordinary thread again; every fiber made on it has been freed.
void EndThreadFiber(Fiber* thread);

// A fiber that runs entry(arg) on its own stack at the first switch to it; null when no stack
// can be had. entry never returns: it ends with SwitchFiber(itself, another, true).
Fiber* MakeFiber(void (*entry)(void*), void* arg);
// Frees a fiber made by MakeFiber that is not running (it has ended, or never started).
void FreeFiber(Fiber* fiber);

// Gives the thread from the running fiber from to to; returns when a fiber switches back to
// from. last: from has ended and is never switched to again.
void SwitchFiber(Fiber* from, Fiber* to, bool last = false);

}  // namespace kestrune
