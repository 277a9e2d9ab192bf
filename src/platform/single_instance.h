// One running copy of the desktop program per run directory: the first start claims a name for
// as long as it runs, and a later start with the same name asks that copy to show its window
// instead of starting a second copy on the same files. Only processes of the same user meet
// (Linux: an abstract socket whose peers are checked; Windows: a named event of the session).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kestrune {

class InstanceClaim {
 public:
  // Claims name (letters, digits and "-") for this process; nullptr when another process of
  // this user holds it. wake runs on a thread of the claim's own each time a later start calls
  // WakeRunningInstance, never after the claim is destroyed.
  static std::unique_ptr<InstanceClaim> Claim(const std::string& name, std::function<void()> wake);
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

  struct State;  // the platform's handles and the thread that waits on them
  explicit InstanceClaim(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

// Asks the process that holds name to show itself; false when none holds it.
bool WakeRunningInstance(const std::string& name);

}  // namespace kestrune
