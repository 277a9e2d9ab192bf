/*
 * Holds a name within the session through a named auto-reset event, which a later start sets to
 * ask for the window. Claim creates that event and an unnamed stop event, then starts a thread
 * that runs State::Serve on both; the destructor sets the stop event, joins the thread and closes
 * the handles.
 */
#include <windows.h>

#include <memory>
#include <thread>
#include <utility>

#include "platform/single_instance.h"
#include "platform/wide_text_windows.h"

namespace kestrune {
namespace {

// A named event in the session's own namespace: other users' sessions never see it.
std::wstring EventName(const std::string& name) {
  return L"Local\\kestrune-" + WideFrom(name, CP_ACP);
}

}  // namespace

struct InstanceClaim::State {
  HANDLE wakeEvent = nullptr;
  HANDLE stopEvent = nullptr;
  std::function<void()> wake;
  std::thread thread;

  void Serve() const {
    const HANDLE events[2] = {wakeEvent, stopEvent};
    for (;;) {
      const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      // With both events set the wait reports the lower index, so a pending wake is served before
      // the stop; the stop event or a failed wait ends the loop.
      if (which != WAIT_OBJECT_0) return;
      if (wake) wake();
    }
  }
};

InstanceClaim::InstanceClaim(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceClaim::~InstanceClaim() {
  if (state_->stopEvent) SetEvent(state_->stopEvent);
  if (state_->thread.joinable()) state_->thread.join();
  for (HANDLE handle : {state_->wakeEvent, state_->stopEvent})
    if (handle) CloseHandle(handle);
}

std::unique_ptr<InstanceClaim> InstanceClaim::Claim(const std::string& name,
                                                    std::function<void()> wake) {
  auto state = std::make_unique<State>();
  state->wake = std::move(wake);
  // Auto-reset: one wake per request. The name is taken while any handle to it is open.
  state->wakeEvent = CreateEventW(nullptr, FALSE, FALSE, EventName(name).c_str());
  if (!state->wakeEvent) return nullptr;
  // CreateEventW also succeeds on a name in use, giving a handle to the existing event. That
  // handle must be closed, or it would keep the name taken after its holder ends.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(state->wakeEvent);
    return nullptr;
  }
  state->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!state->stopEvent) {
    CloseHandle(state->wakeEvent);
    return nullptr;
  }
  State* serving = state.get();
  state->thread = std::thread([serving] { serving->Serve(); });
  return std::make_unique<InstanceClaim>(std::move(state));
}

bool WakeRunningInstance(const std::string& name) {
  const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName(name).c_str());
  if (!event) return false;
  const bool set = SetEvent(event) != 0;
  CloseHandle(event);
  return set;
}

}  // namespace kestrune
