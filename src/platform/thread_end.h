// Objects that belong to one thread and go when it ends. A thread_local object with a
// destructor is not enough everywhere: with MinGW's threads its storage is freed before the
// destructor runs, so each object is made on the heap and destroyed by the system's own
// thread-end hook.
#pragma once

#include <memory>

namespace kestrune {

// Runs destroy(object) when the calling thread ends, the latest registered first.
void AtThreadEnd(void (*destroy)(void*), void* object);

// The calling thread's own T, made on first use.
template <class T>
T& ThisThreads() {
  thread_local T* object = nullptr;
  if (!object) {
    auto made = std::make_unique<T>();
    AtThreadEnd([](void* p) { const std::unique_ptr<T> owned(static_cast<T*>(p)); }, made.get());
    object = made.release();  // the thread's end hook owns it now
  }
  return *object;
}

}  // namespace kestrune
