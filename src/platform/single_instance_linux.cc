/*
 * Holds a per-user name by binding an abstract Unix socket, and takes each connection to it as a
 * request to show the window. Claim binds and listens before it starts the thread that runs
 * State::Serve; WakeRunningInstance connects and closes, so the connection itself is the message
 * and no bytes are sent. The destructor writes to a pipe that Serve polls beside the listener,
 * joins the thread and then closes the descriptors.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "platform/single_instance.h"

namespace kestrune {
namespace {

// An abstract address (no file to leave behind or to be replaced), one per user and name.
bool AddressOf(const std::string& name, sockaddr_un& address, socklen_t& length) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  const std::string text = "kestrune-" + std::to_string(getuid()) + "-" + name;
  // The leading zero byte counts too: of the 108 bytes Linux gives sun_path, text may fill 107.
  if (text.size() + 1 > sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + 1, text.data(), text.size());  // sun_path[0] stays 0
  // An abstract name is exactly the bytes this length covers, zeros included, so it must stop
  // after the text: 10 bytes of text give the path's offset plus 11.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
  return true;
}

}  // namespace

struct InstanceClaim::State {
  int listener = -1;
  int stopRead = -1, stopWrite = -1;
  std::function<void()> wake;
  std::thread thread;

  void Serve() const {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {stopRead, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the listener, so a connection still pending at the stop causes no wake.
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      // Only another start of the same user's may bring the window up.
      ucred who{};
      // The kernel keeps the peer's credentials from its connect, so they can be read even after
      // WakeRunningInstance has closed its end.
      socklen_t size = sizeof(who);
      const bool same =
          getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &who, &size) == 0 && who.uid == getuid();
      close(peer);
      if (same && wake) wake();
    }
  }
};

InstanceClaim::InstanceClaim(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceClaim::~InstanceClaim() {
  if (state_->stopWrite >= 0) {
    const char stop = 1;
    (void)!write(state_->stopWrite, &stop, 1);
  }
  // Serve still uses the descriptors and wake until it returns, so the join comes before the
  // closing.
  if (state_->thread.joinable()) state_->thread.join();
  for (int fd : {state_->listener, state_->stopRead, state_->stopWrite})
    if (fd >= 0) close(fd);
}

std::unique_ptr<InstanceClaim> InstanceClaim::Claim(const std::string& name,
                                                    std::function<void()> wake) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!AddressOf(name, address, length)) return nullptr;
  auto state = std::make_unique<State>();
  state->wake = std::move(wake);
  state->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int stop[2] = {-1, -1};
  if (state->listener < 0 || pipe2(stop, O_CLOEXEC) != 0) {
    if (state->listener >= 0) close(state->listener);
    return nullptr;
  }
  state->stopRead = stop[0];
  state->stopWrite = stop[1];
  // The name is taken as long as the socket is bound: by the running copy, until it ends.
  if (bind(state->listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(state->listener, 8) != 0) {
    for (int fd : {state->listener, state->stopRead, state->stopWrite}) close(fd);
    return nullptr;
  }
  // State stays at its place on the heap when the unique_ptr moves into the claim, so the thread's
  // pointer holds.
  State* serving = state.get();
  state->thread = std::thread([serving] { serving->Serve(); });
  return std::make_unique<InstanceClaim>(std::move(state));
}

bool WakeRunningInstance(const std::string& name) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!AddressOf(name, address, length)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return reached;
}

}  // namespace kestrune
