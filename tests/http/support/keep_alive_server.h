// A loopback server that keeps each connection open between requests (HTTP/1.1 keep-alive) and
// counts the connections and the requests it gets, so a test can tell whether a client reused
// its connection. One thread per connection; every request gets the same 200 answer, or none
// while the server is hung.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "loopback_listener.h"

namespace kestrune {

class KeepAliveServer {
 public:
  explicit KeepAliveServer(std::string body = "GIF89a-kept") : body_(std::move(body)) {}
  ~KeepAliveServer() {
    listener_.Stop([this] {
      { std::lock_guard<std::mutex> lock(mutex_); }
      changed_.notify_all();
    });
  }
  KeepAliveServer(const KeepAliveServer&) = delete;
  KeepAliveServer& operator=(const KeepAliveServer&) = delete;

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(listener_.Port()); }
  const std::string& Body() const { return body_; }
  int Connections() const { return listener_.Accepted(); }
  int Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // While hung, a request is read and then held without an answer until the server is released
  // (the held request then gets its answer) or destroyed.
  void SetHung(bool hung) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hung_ = hung;
    }
    changed_.notify_all();
  }
  // Waits until at least n requests have arrived; false when they did not within the timeout.
  bool WaitForRequests(int n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_ >= n; });
  }

 private:
  // Answers the connection's requests one after the other until the client closes it.
  void Serve(SocketHandle fd) {
    std::string data;
    char buffer[4096];
    while (!listener_.Stopping()) {
      const std::size_t headEnd = data.find("\r\n\r\n");
      if (headEnd == std::string::npos) {
        if (!WaitReadable(fd, 50)) continue;
        const std::ptrdiff_t got = ReceiveBytes(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      const std::size_t whole = headEnd + 4 + RequestContentLength(data.substr(0, headEnd + 4));
      if (data.size() < whole) {
        if (!WaitReadable(fd, 50)) continue;
        const std::ptrdiff_t got = ReceiveBytes(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      data.erase(0, whole);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++requests_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hung_ || listener_.Stopping(); });
        if (listener_.Stopping()) break;
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " +
                                 std::to_string(body_.size()) + "\r\n\r\n" + body_;
      std::size_t sent = 0;
      while (sent < answer.size()) {
        const std::ptrdiff_t n = SendBytes(fd, answer.data() + sent, answer.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      if (sent < answer.size()) break;
    }
    CloseSocket(fd);
  }

  const std::string body_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool hung_ = false;
  int requests_ = 0;
  LoopbackListener listener_{64, [this](SocketHandle fd) { Serve(fd); }};  // last: it serves
};

}  // namespace kestrune
