/*
 * Keeps one process-wide observer under a mutex and passes reported steps to it on the thread that
 * reports them.
 */
#include "platform/file_steps.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kestrune {
namespace {

std::mutex observerMutex;
std::shared_ptr<const FileStepObserver> observerNow;
std::atomic<bool> observed{false};  // so the steps of ordinary runs take no lock

}  // namespace

void ObserveFileSteps(FileStepObserver observer) {
  std::lock_guard<std::mutex> lock(observerMutex);
  observerNow = observer ? std::make_shared<const FileStepObserver>(std::move(observer)) : nullptr;
  observed = observerNow != nullptr;
}

void TellFileStep(FileStep step, std::string_view nativePath) {
  if (!observed.load()) return;
  // Shares ownership past the lock, so the observer runs unlocked and may call ObserveFileSteps
  // itself without deadlocking or being destroyed mid-call.
  std::shared_ptr<const FileStepObserver> observer;
  {
    std::lock_guard<std::mutex> lock(observerMutex);
    observer = observerNow;
  }
  if (observer) (*observer)(step, std::string(nativePath));
}

}  // namespace kestrune
