// Objects that belong to one thread and go when it ends. A thread_local object with a
// destructor is not enough everywhere: with MinGW's threads its storage is freed before the
// destructor runs, so each object is made on the heap and destroyed by the system's own
// thread-end hook.
#pragma once

namespace kestrune {

// Runs destroy(object) when the calling thread ends, the latest registered first.
void AtThreadEnd(void (*destroy)(void*), void* object);

// The calling thread's own T, made on first use.
template <class T>
T& ThisThreads() {
  thread_local T* object = nullptr;
  if (!object) {
    object = new T;
    AtThreadEnd([](void* p) { delete static_cast<T*>(p); }, object);
  }
  return *object;
}

}  // namespace kestrune
