// What the tests' own loopback servers share: a listener that accepts connections on a thread
// of its own and serves each one on a thread of its own until it is stopped, and the reading of
// a request's Content-Length. The server that owns the listener says how a connection is served
// and what must wake when the listener stops.
#pragma once

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"

namespace kestrune {

// The Content-Length of a request's header block (its line and header lines); 0 without one.
inline std::size_t RequestContentLength(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoul(head.c_str() + at + 17, nullptr, 10));
}

class LoopbackListener {
 public:
  // Runs once for each connection, on the connection's own thread, and closes its socket.
  using Serve = std::function<void(SocketHandle)>;

  // Accepts from the start: the owner declares it after everything serve uses.
  LoopbackListener(int backlog, Serve serve) : serve_(std::move(serve)) {
    listener_ = ListenOnLoopback(backlog, port_);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~LoopbackListener() { Stop(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Says stop, calls wake (which wakes the connections that wait on their owner's conditions)
  // and joins every thread. The owner calls it first thing in its destructor, while what the
  // connections use is still there.
  void Stop(const std::function<void()>& wake = {}) {
    stop_ = true;
    if (wake) wake();
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    if (listener_ != kNoSocket) CloseSocket(listener_);
    listener_ = kNoSocket;
  }
  bool Stopping() const { return stop_; }
  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

 private:
  void Accept() {
    while (!stop_) {
      if (!WaitReadable(listener_, 50)) continue;
      const SocketHandle fd = AcceptConnection(listener_);
      if (fd == kNoSocket) continue;
      ++accepted_;
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.emplace_back([this, fd] { serve_(fd); });
    }
  }

  Serve serve_;
  SocketHandle listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace kestrune
