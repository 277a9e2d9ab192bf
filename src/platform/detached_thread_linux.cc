/*
 * Detaches the new std::thread at once, since destroying a joinable one terminates the program.
 */
#include <thread>

#include "platform/detached_thread.h"

namespace kestrune::detail {

void StartDetachedThread(void (*run)(void*), void* arg) { std::thread(run, arg).detach(); }

}  // namespace kestrune::detail
